/*
 * Turns layout text into a tree of objects and reads typed values back out of it. The Lexer cuts
 * the text into tokens, and the Parser, holding one token ahead in mTok, builds the tree by
 * recursive descent and stores attribute values as plain strings. Numbers in attributes are
 * checked when a getter asks for them, not while parsing. Errors end in LayoutError, which throws
 * with a line number, so no partial tree comes back.
 */
#include "Platform/PowerPlant/LLayout.h"

#include "Platform/Framework/LException.h"
#include "Platform/Toolbox/MacErrors.h"
#include "Platform/Toolbox/TextUtils.h"

#include <cctype>
#include <cstdlib>
#include <string>

namespace {

[[noreturn]] void LayoutError(SInt32 inLine, const std::string& inWhat)
{
    std::string text = "layout line " + std::to_string(inLine) + ": " + inWhat;
    throw LException(paramErr, text.c_str());
}

enum TokenKind { tokEnd, tokWord, tokCode, tokString, tokEquals, tokComma, tokOpen, tokClose };

struct Token {
    TokenKind kind = tokEnd;
    std::string text;  // word, string (unescaped) or the code's decimal value
    SInt32 line = 0;
};

class Lexer {
public:
    explicit Lexer(std::string_view inText) : mText(inText) {}

    Token Next()
    {
        // Space goes first, so that the token gets the line it starts on and not the line the last
        // one ended on.
        SkipSpace();
        Token t;
        t.line = mLine;
        // At the end of the text the token keeps its default kind, tokEnd, and further calls give
        // the same again.
        if (mPos >= mText.size()) return t;
        char c = mText[mPos];
        if (c == '=' || c == ',' || c == '{' || c == '}') {
            ++mPos;
            t.kind = c == '=' ? tokEquals : c == ',' ? tokComma : c == '{' ? tokOpen : tokClose;
            return t;
        }
        if (c == '\'') {
            // Four characters, taken as they are (Mac Roman when not ASCII).
            std::string raw;
            ++mPos;
            while (mPos < mText.size() && mText[mPos] != '\'' && mText[mPos] != '\n') raw += mText[mPos++];
            if (mPos >= mText.size() || mText[mPos] != '\'') LayoutError(mLine, "unterminated code");
            ++mPos;
            std::string mac = UTF8ToMacRoman(raw);
            // Counted after the conversion: a non-ASCII character takes several bytes in UTF-8 but
            // one in Mac Roman.
            if (mac.size() != 4) LayoutError(mLine, "a code has four characters: '" + raw + "'");
            UInt32 code = 0;
            // The first character ends up in the highest byte: 'capt' gives 0x63617074, stored as
            // the text "1667330164". A first byte of 0x80 or more makes the signed value negative,
            // which the number parsers accept too.
            for (unsigned char ch : mac) code = (code << 8) | ch;
            t.kind = tokCode;
            t.text = std::to_string(static_cast<SInt32>(code));
            return t;
        }
        if (c == '"') {
            ++mPos;
            while (true) {
                // A line break inside the quotes is an error; one that belongs to the text is
                // written as \n or \r.
                if (mPos >= mText.size() || mText[mPos] == '\n') LayoutError(t.line, "unterminated text");
                char d = mText[mPos++];
                if (d == '"') break;
                if (d == '\\') {
                    if (mPos >= mText.size()) LayoutError(t.line, "unterminated text");
                    char e = mText[mPos++];
                    switch (e) {
                    case 'r': t.text += '\r'; break;
                    case 'n': t.text += '\n'; break;
                    case 't': t.text += '\t'; break;
                    case '\\': t.text += '\\'; break;
                    case '"': t.text += '"'; break;
                    default: LayoutError(t.line, std::string("unknown escape \\") + e);
                    }
                } else {
                    // Other characters are taken as they are, among them # and braces, which have
                    // a meaning only outside quotes.
                    t.text += d;
                }
            }
            t.kind = tokString;
            return t;
        }
        // Numbers and names share one kind of token, so "-12", "0x1F" and "PPob" all come out as
        // words; whether a word is a number is decided where it is used.
        if (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.' || c == '+') {
            while (mPos < mText.size()) {
                char d = mText[mPos];
                if (!(std::isalnum(static_cast<unsigned char>(d)) || d == '-' || d == '_' || d == '.' || d == '+'))
                    break;
                t.text += d;
                ++mPos;
            }
            t.kind = tokWord;
            return t;
        }
        LayoutError(mLine, std::string("unexpected character '") + c + "'");
    }

private:
    // Skips blanks and # comments. A comment stops before its line break, so that the break is
    // still counted in mLine.
    void SkipSpace()
    {
        while (mPos < mText.size()) {
            char c = mText[mPos];
            if (c == '\n') {
                ++mLine;
                ++mPos;
            } else if (c == ' ' || c == '\t' || c == '\r') {
                ++mPos;
            } else if (c == '#') {
                while (mPos < mText.size() && mText[mPos] != '\n') ++mPos;
            } else {
                break;
            }
        }
    }

    std::string_view mText;
    size_t mPos = 0;
    SInt32 mLine = 1;
};

class Parser {
public:
    // Reads the first token at once: each parse method expects mTok to hold the token it starts
    // with, and leaves it on the one after its own last.
    explicit Parser(std::string_view inText) : mLexer(inText) { Advance(); }

    LLayoutFile ParseFile()
    {
        LLayoutFile file;
        if (mTok.kind != tokWord || mTok.text != "PPob") LayoutError(mTok.line, "expected PPob and its number");
        Advance();
        if (mTok.kind != tokWord) LayoutError(mTok.line, "expected the layout number");
        file.resID = static_cast<ResIDT>(ParseNumber(mTok));
        Advance();
        file.root = ParseObject(0);
        // Anything after the top object's end is refused, a second object included.
        if (mTok.kind != tokEnd) LayoutError(mTok.line, "one top object per layout");
        return file;
    }

private:
    void Advance() { mTok = mLexer.Next(); }

    static SInt32 ParseNumber(const Token& inTok)
    {
        const std::string& s = inTok.text;
        char* end = nullptr;
        // Base 0 lets the prefix choose: "0x10" is 16, and a leading zero means octal, so "010" is
        // 8.
        long long v = std::strtoll(s.c_str(), &end, 0);
        // The range covers both signed and unsigned 32-bit values, so 0xFFFFFFFF passes and
        // becomes -1 in the cast below. Characters left over after the digits, as in "12a", are an
        // error.
        if (s.empty() || end == nullptr || *end != '\0' || v < INT32_MIN || v > UINT32_MAX)
            LayoutError(inTok.line, "bad number '" + s + "'");
        return static_cast<SInt32>(static_cast<UInt32>(v));
    }

    LLayoutObject ParseObject(int inDepth)
    {
        // Bounds the recursion: the top object has depth 0, so 64 levels below it are accepted and
        // the next one throws.
        if (inDepth > 64) LayoutError(mTok.line, "views nested too deeply");
        if (mTok.kind != tokCode) LayoutError(mTok.line, "expected a class ID like 'capt'");
        LLayoutObject obj;
        obj.line = mTok.line;
        obj.classID = static_cast<ClassIDT>(std::stoll(mTok.text));
        Advance();
        while (mTok.kind == tokWord) {
            // A copy, since Advance replaces mTok while the key's text and line are still needed.
            Token key = mTok;
            Advance();
            if (mTok.kind != tokEquals) LayoutError(key.line, "expected = after " + key.text);
            Advance();
            std::string value;
            // A quoted string is the whole value and cannot be part of a comma list.
            if (mTok.kind == tokString) {
                value = mTok.text;
                Advance();
            } else {
                // Joins a list back into one string without spaces: 10, 20, 'capt' becomes
                // "10,20,1667330164". After a comma another value must follow, so a trailing comma
                // throws.
                while (true) {
                    if (mTok.kind == tokCode) {
                        value += mTok.text;
                    } else if (mTok.kind == tokWord) {
                        value += mTok.text;
                    } else {
                        LayoutError(mTok.line, "expected a value for " + key.text);
                    }
                    Advance();
                    if (mTok.kind != tokComma) break;
                    value += ',';
                    Advance();
                }
            }
            // emplace leaves an existing key alone and reports false, which is how a repeated
            // attribute is found.
            if (!obj.attributes.emplace(key.text, value).second)
                LayoutError(key.line, "attribute " + key.text + " given twice");
        }
        if (mTok.kind == tokOpen) {
            Advance();
            while (mTok.kind != tokClose) {
                // Names the line where the object began, as the end of the file would not tell
                // which brace is open.
                if (mTok.kind == tokEnd) LayoutError(obj.line, "missing }");
                obj.children.push_back(ParseObject(inDepth + 1));
            }
            Advance();
        }
        return obj;
    }

    Lexer mLexer;
    Token mTok;
};

// Same rules as the parser's ParseNumber, but given the object's starting line, which may be above
// the line the attribute stands on.
SInt32 ParseValueNumber(const std::string& s, SInt32 inLine)
{
    char* end = nullptr;
    long long v = std::strtoll(s.c_str(), &end, 0);
    if (s.empty() || *end != '\0' || v < INT32_MIN || v > UINT32_MAX)
        LayoutError(inLine, "bad number '" + s + "'");
    return static_cast<SInt32>(static_cast<UInt32>(v));
}

}  // namespace

SInt32 LLayoutObject::GetNumber(const char* inKey, SInt32 inDefault) const
{
    auto it = attributes.find(inKey);
    if (it == attributes.end()) return inDefault;
    return ParseValueNumber(it->second, line);
}

std::vector<SInt32> LLayoutObject::GetNumbers(const char* inKey) const
{
    std::vector<SInt32> out;
    auto it = attributes.find(inKey);
    if (it == attributes.end()) return out;
    std::string_view rest = it->second;
    // For "10,20" the first pass takes "10" and leaves "20"; the second finds no comma, takes the
    // rest and stops. An empty item, or an attribute that is present but empty, throws as a bad
    // number; a missing attribute gives an empty list.
    while (true) {
        size_t comma = rest.find(',');
        out.push_back(ParseValueNumber(std::string(rest.substr(0, comma)), line));
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
    return out;
}

std::string LLayoutObject::GetText(const char* inKey, std::string_view inDefault) const
{
    auto it = attributes.find(inKey);
    // The default goes through the conversion as well, so it is to be given in UTF-8.
    return UTF8ToMacRoman(it == attributes.end() ? inDefault : std::string_view(it->second));
}

std::string LLayoutObject::GetWord(const char* inKey, std::string_view inDefault) const
{
    auto it = attributes.find(inKey);
    return it == attributes.end() ? std::string(inDefault) : it->second;
}

LLayoutFile ParseLayoutText(std::string_view inText) { return Parser(inText).ParseFile(); }

ExceptionCode LLayoutStream::PutBytes(const void*, SInt32& ioByteCount)
{
    ioByteCount = 0;
    return writErr;
}

ExceptionCode LLayoutStream::GetBytes(void*, SInt32& ioByteCount)
{
    ioByteCount = 0;
    return eofErr;
}

const LLayoutObject& LLayoutStream::ObjectOf(LStream* inStream)
{
    auto* s = dynamic_cast<LLayoutStream*>(inStream);
    // The cast gives null for a null stream as well as for one of another class, so both throw.
    // The object returned is the one the stream refers to, not a copy.
    if (s == nullptr) Throw_(paramErr);
    return s->Object();
}
