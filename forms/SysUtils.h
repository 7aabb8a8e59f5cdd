// SysUtils.h - the base exception class and the process and file routines of the class
// library that Ravelin is written against.
//
//   Exception        base of every exception the library and the program raise
//   ParamCount       number of command-line arguments, the program's own name not counted
//   ParamStr         one argument; 0 is the full path of the running program file
//   ExtractFilePath  folder part of a path in the ANSI code page (double-byte aware)
//   FileExists       a file (not a folder) of that name exists
//   DirectoryExists  a folder of that name exists
#pragma once

#include <exception>
#include <string>

namespace forms {

// An exception with a message for the user; the application's exception report shows it.
class Exception : public std::exception {
public:
    explicit Exception(std::string message) : message_(std::move(message)) {}
    const std::string& Message() const { return message_; }
    const char* what() const noexcept override { return message_.c_str(); }

private:
    std::string message_;
};

int ParamCount();
// Argument index of the process command line, split as CommandLine.h describes; empty when
// index is past the last one. ParamStr(0) is the module's own full path, not the first token.
std::string ParamStr(int index);

std::string ExtractFilePath(const std::string& path);
bool FileExists(const std::string& path);
bool DirectoryExists(const std::string& path);

}  // namespace forms
