// A small JSON reader for the tests: parses a whole document into a tree, or throws.
#pragma once

#include <cctype>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace pkg::test {

// A tagged tree. Only the fields that match type are meaningful; the others keep their defaults.
// Every number is held as a double, so integers above 2^53 lose precision.
struct JsonValue {
    enum Type { Null, Bool, Number, String, Array, Object } type = Null;
    bool boolean = false;
    double number = 0;
    std::string text;
    std::vector<JsonValue> items;
    std::map<std::string, JsonValue> members;

    // A missing key throws rather than inserting, so a test that reads a wrong member fails with
    // its name. On a non-object, members is empty and find fails as well.
    const JsonValue& operator[](const std::string& key) const
    {
        auto it = members.find(key);
        if (type != Object || it == members.end())
            throw std::runtime_error("no member '" + key + "'");
        return it->second;
    }
    const JsonValue& operator[](std::size_t i) const
    {
        if (type != Array || i >= items.size())
            throw std::runtime_error("no item " + std::to_string(i));
        return items[i];
    }
    // Does not check type: on anything but an object, members is empty and the answer is false.
    bool has(const std::string& key) const { return members.count(key) != 0; }
};

// A recursive-descent reader over a string held by reference, so the caller's string must outlive
// the parser. at_ is the byte offset of the next unread character and is quoted in every error
// message.
class JsonParser {
public:
    explicit JsonParser(const std::string& s) : s_(s) {}
    // Exactly one value followed only by blanks. For example "1 2" reads 1 and then fails on the
    // 2.
    JsonValue document()
    {
        JsonValue v = value();
        space();
        if (at_ != s_.size())
            fail("text after the document");
        return v;
    }

private:
    [[noreturn]] void fail(const std::string& what)
    {
        throw std::runtime_error("JSON byte " + std::to_string(at_) + ": " + what);
    }
    void space()
    {
        while (at_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[at_])))
            ++at_;
    }
    // Skips blanks before comparing, so callers of take and expect need not call space first.
    bool take(char c)
    {
        space();
        if (at_ < s_.size() && s_[at_] == c) {
            ++at_;
            return true;
        }
        return false;
    }
    void expect(char c)
    {
        if (!take(c))
            fail(std::string("expected '") + c + "'");
    }
    // Matches the literal at the current position without skipping blanks, so value calls space
    // before trying it.
    bool word(const char* w)
    {
        std::string t(w);
        if (s_.compare(at_, t.size(), t) != 0)
            return false;
        at_ += t.size();
        return true;
    }
    std::string string()
    {
        expect('"');
        std::string out;
        while (at_ < s_.size() && s_[at_] != '"') {
            char c = s_[at_++];
            // Raw control bytes are refused, as JSON requires. Bytes from 0x80 up pass through
            // unchanged, so UTF-8 text is kept as written.
            if (static_cast<unsigned char>(c) < 0x20)
                fail("control character in a string");
            if (c != '\\') {
                out += c;
                continue;
            }
            if (at_ >= s_.size())
                fail("cut escape");
            char e = s_[at_++];
            switch (e) {
            case '"':
            case '\\':
            case '/':
                out += e;
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            case 'u': {
                if (at_ + 4 > s_.size())
                    fail("cut \\u");
                // Four hex digits are read with std::stoul, which throws std::invalid_argument
                // rather than calling fail when none are hex. Only values below 0x80 are accepted,
                // so surrogate pairs never arise.
                unsigned v = std::stoul(s_.substr(at_, 4), nullptr, 16);
                at_ += 4;
                if (v >= 0x80)
                    fail("only ASCII \\u escapes are expected");
                out += static_cast<char>(v);
                break;
            }
            default:
                fail("unknown escape");
            }
        }
        // The loop stops either at the closing quote or at the end of the text. Reaching the end
        // means the string was never closed.
        if (at_ >= s_.size())
            fail("string not ended");
        ++at_;
        return out;
    }
    JsonValue value()
    {
        space();
        if (at_ >= s_.size())
            fail("document ends early");
        JsonValue v;
        char c = s_[at_];
        if (c == '{') {
            ++at_;
            v.type = JsonValue::Object;
            if (take('}'))
                return v;
            do {
                space();
                std::string k = string();
                expect(':');
                // value() runs before emplace, and emplace returns false for a key already
                // present. A repeated member is therefore refused rather than silently overwriting
                // the first.
                if (!v.members.emplace(k, value()).second)
                    fail("member '" + k + "' twice");
            } while (take(','));
            expect('}');
        } else if (c == '[') {
            ++at_;
            v.type = JsonValue::Array;
            if (take(']'))
                return v;
            do
                v.items.push_back(value());
            while (take(','));
            expect(']');
        } else if (c == '"') {
            v.type = JsonValue::String;
            v.text = string();
        } else if (word("true") || word("false")) {
            v.type = JsonValue::Bool;
            // at_ is now just past the word. Only "true" ends in "ue" ("false" ends in "se"), so
            // the two characters before at_ tell which word matched.
            v.boolean = s_[at_ - 1] == 'e' && s_[at_ - 2] == 'u';
        } else if (word("null")) {
        } else if (c == '-' || std::isdigit(static_cast<unsigned char>(c))) {
            std::size_t used = 0;
            v.type = JsonValue::Number;
            // The number is whatever prefix std::stod reads from the rest of the text, and used is
            // how many characters it took. A value out of double's range throws std::out_of_range.
            v.number = std::stod(s_.substr(at_), &used);
            at_ += used;
        } else {
            fail("unexpected character");
        }
        return v;
    }

    // A reference, not a copy: constructing the parser from a temporary leaves it dangling once
    // that temporary ends.
    const std::string& s_;
    std::size_t at_ = 0;
};

}  // namespace pkg::test
