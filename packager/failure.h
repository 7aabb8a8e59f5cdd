// The one error type of the packager: a message that a person can act on, optionally tied to a
// place in an input file (file:line:column). Every layer throws it; main prints it and exits.
#pragma once

#include <stdexcept>
#include <string>

namespace pkg {

// A place in an input file. line and column are 1-based; 0 means "not known".
struct SourcePos {
    std::string file;
    int line = 0;
    int column = 0;

    // "file:line:column", "file:line" or "file", whatever is known.
    std::string str() const;
};

class Failure : public std::runtime_error {
public:
    explicit Failure(const std::string& message) : std::runtime_error(message) {}
    Failure(const SourcePos& where, const std::string& message)
        : std::runtime_error(where.str() + ": " + message)
    {
    }
};

}  // namespace pkg
