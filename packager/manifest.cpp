// Manifest reading (see manifest.h and packager/README.md). Each section has one function
// that reads its keys through a Table, which remembers the keys asked for: what remains
// when the section is done is an unknown key, reported at its position.
#include "manifest.h"

#include "manifest_parts.h"

namespace pkg {
namespace {

// ---------------------------------------------------------------------------------------
// ${name} in string values
// ---------------------------------------------------------------------------------------

// The bytes where each `${` of `s` starts, `$${` left out: the same walk as expandDefines.
std::vector<std::size_t> placeholderStarts(std::string_view s)
{
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i < s.size();) {
        if (s.compare(i, 3, "$${") == 0) {
            i += 3;
        } else if (s.compare(i, 2, "${") == 0) {
            starts.push_back(i);
            i += 2;
        } else {
            ++i;
        }
    }
    return starts;
}

class DefineExpander {
public:
    DefineExpander(const std::string& text, const std::string& path, const Defines& defines)
        : text_(text), path_(path), defines_(defines)
    {
    }

    void walk(toml::node& n)
    {
        if (toml::table* t = n.as_table()) {
            for (auto&& [k, v] : *t)
                walk(v);
        } else if (toml::array* a = n.as_array()) {
            for (toml::node& e : *a)
                walk(e);
        } else if (toml::value<std::string>* v = n.as_string()) {
            std::string& s = v->get();
            if (s.find("${") == std::string::npos)
                return;
            Expansion e = expandDefines(s, defines_, &used_);
            if (!e.fault) {
                s = std::move(e.text);
                return;
            }
            SourcePos where = place(n, e.faultAt);
            if (!fault_ || std::pair(where.line, where.column) <
                               std::pair(fault_->first.line, fault_->first.column))
                fault_ = {where, *e.fault};
        }
    }

    // Tables are walked in the order of their keys: the fault shown is the first in the file.
    void throwFirstFault() const
    {
        if (fault_)
            throw Failure(fault_->first, fault_->second);
    }

    const std::set<std::string>& used() const { return used_; }

private:
    // The place of the `${` at byte `at` of the string: found in the manifest's text among
    // those of the value's source, in the same order (escape sequences may make them
    // differ; then the value's own place).
    SourcePos place(const toml::node& n, std::size_t at) const
    {
        const toml::source_region& r = n.source();
        SourcePos where{path_, static_cast<int>(r.begin.line), static_cast<int>(r.begin.column)};
        std::vector<std::size_t> inValue = placeholderStarts(n.as_string()->get());
        std::size_t index = static_cast<std::size_t>(std::find(inValue.begin(), inValue.end(), at) -
                                                     inValue.begin());
        std::size_t begin = offsetOf(r.begin), end = offsetOf(r.end);
        if (begin == std::string::npos || end == std::string::npos || end < begin)
            return where;
        std::vector<std::size_t> inSource =
            placeholderStarts(std::string_view(text_).substr(begin, end - begin));
        if (index >= inSource.size())
            return where;
        for (std::size_t i = begin; i < begin + inSource[index]; ++i) {
            unsigned char c = static_cast<unsigned char>(text_[i]);
            if (c == '\n') {
                ++where.line;
                where.column = 1;
            } else if ((c & 0xC0) != 0x80) {
                ++where.column;  // a column per character, as the TOML reader counts
            }
        }
        return where;
    }
    // The byte of the text at a TOML source position (columns count characters).
    std::size_t offsetOf(const toml::source_position& p) const
    {
        std::size_t at = 0;
        for (toml::source_index line = 1; line < p.line; ++line) {
            at = text_.find('\n', at);
            if (at == std::string::npos)
                return at;
            ++at;
        }
        for (toml::source_index column = 1; column < p.column && at < text_.size(); ++column) {
            ++at;
            while (at < text_.size() && (static_cast<unsigned char>(text_[at]) & 0xC0) == 0x80)
                ++at;
        }
        return at;
    }

    const std::string& text_;
    const std::string& path_;
    const Defines& defines_;
    std::set<std::string> used_;
    std::optional<std::pair<SourcePos, std::string>> fault_;
};

}  // namespace

Product parseManifest(const std::string& text, const std::string& path, const Defines& defines)
{
    toml::table root;
    try {
        root = toml::parse(text, path);
    } catch (const toml::parse_error& e) {
        const auto& b = e.source().begin;
        throw Failure(SourcePos{path, static_cast<int>(b.line), static_cast<int>(b.column)},
                      std::string(e.description()));
    }
    DefineExpander expander(text, path, defines);
    expander.walk(root);
    expander.throwFirstFault();
    Product p = readProductFrom(root, path);
    for (const auto& [name, value] : defines)
        if (!expander.used().count(name))
            p.warnings.push_back(
                {SourcePos{path},
                 "-D " + name + " is given but no string of the manifest holds ${" + name + "}"});
    return p;
}

Product readManifest(const std::string& path, const Defines& defines)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw Failure("cannot open the manifest '" + path + "'");
    std::stringstream ss;
    ss << in.rdbuf();
    return parseManifest(ss.str(), path, defines);
}

}  // namespace pkg
