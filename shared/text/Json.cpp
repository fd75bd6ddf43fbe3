// JSON reading and writing helpers over RapidJSON.
#include "shared/text/Json.h"

#include <algorithm>
#include <vector>

#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

namespace Tarnwick::Shared {
namespace {

// Hands every parse event on to the document being built and fails the
// parse as soon as objects and arrays nest deeper than the bound.
class TDepthBoundHandler {
public:
    using Ch = TJsonDocument::Ch;

    TDepthBoundHandler(TJsonDocument& Document, unsigned MaxDepth) : FDocument(Document), FMaxDepth(MaxDepth) {}

    bool Null() { return FDocument.Null(); }
    bool Bool(bool Value) { return FDocument.Bool(Value); }
    bool Int(int Value) { return FDocument.Int(Value); }
    bool Uint(unsigned Value) { return FDocument.Uint(Value); }
    bool Int64(std::int64_t Value) { return FDocument.Int64(Value); }
    bool Uint64(std::uint64_t Value) { return FDocument.Uint64(Value); }
    bool Double(double Value) { return FDocument.Double(Value); }
    bool RawNumber(const Ch* Text, rapidjson::SizeType Length, bool Copy)
    {
        return FDocument.RawNumber(Text, Length, Copy);
    }
    bool String(const Ch* Text, rapidjson::SizeType Length, bool Copy) { return FDocument.String(Text, Length, Copy); }
    bool Key(const Ch* Text, rapidjson::SizeType Length, bool Copy) { return FDocument.Key(Text, Length, Copy); }
    bool StartObject() { return Enter() && FDocument.StartObject(); }
    bool EndObject(rapidjson::SizeType Count) { return Leave() && FDocument.EndObject(Count); }
    bool StartArray() { return Enter() && FDocument.StartArray(); }
    bool EndArray(rapidjson::SizeType Count) { return Leave() && FDocument.EndArray(Count); }

    // Whether the parse was stopped by the bound.
    bool TooDeep() const { return FDepth > FMaxDepth; }

private:
    bool Enter() { return ++FDepth <= FMaxDepth; }
    bool Leave()
    {
        --FDepth;
        return true;
    }

    TJsonDocument& FDocument;
    unsigned FMaxDepth;
    unsigned FDepth = 0;
};

std::string_view SkipJsonWhiteSpace(std::string_view Text)
{
    const std::size_t Start = Text.find_first_not_of(" \t\r\n");
    return Start == std::string_view::npos ? std::string_view() : Text.substr(Start);
}

constexpr std::size_t UnicodeEscapeLength = 6; // \uXXXX

// The code unit of the \uXXXX escape at Pos, or nothing.
std::optional<char32_t> UnicodeEscapeAt(std::string_view Text, std::size_t Pos)
{
    if (Pos + UnicodeEscapeLength > Text.size() || Text[Pos] != '\\' || Text[Pos + 1] != 'u')
        return std::nullopt;
    char32_t Unit = 0;
    for (std::size_t Index = Pos + 2; Index < Pos + UnicodeEscapeLength; ++Index) {
        const char Digit = Text[Index];
        const int Value = Digit >= '0' && Digit <= '9'   ? Digit - '0'
                          : Digit >= 'a' && Digit <= 'f' ? Digit - 'a' + 10
                          : Digit >= 'A' && Digit <= 'F' ? Digit - 'A' + 10
                                                         : -1;
        if (Value < 0)
            return std::nullopt;
        Unit = Unit * 16 + static_cast<char32_t>(Value);
    }
    return Unit;
}

bool IsHighSurrogate(char32_t Unit)
{
    return Unit >= 0xD800 && Unit <= 0xDBFF;
}

bool IsLowSurrogate(char32_t Unit)
{
    return Unit >= 0xDC00 && Unit <= 0xDFFF;
}

// The places of the \u escapes of lone surrogates. A backslash only starts
// escapes (inside strings; elsewhere the text is no JSON anyway), so the
// text is walked from one escape to the next.
std::vector<std::size_t> LoneSurrogateEscapes(std::string_view Text)
{
    std::vector<std::size_t> Places;
    for (std::size_t Pos = Text.find('\\'); Pos != std::string_view::npos; Pos = Text.find('\\', Pos)) {
        const std::optional<char32_t> Unit = UnicodeEscapeAt(Text, Pos);
        if (!Unit) {
            Pos += 2;
            continue;
        }
        if (IsHighSurrogate(*Unit)) {
            const std::optional<char32_t> Next = UnicodeEscapeAt(Text, Pos + UnicodeEscapeLength);
            if (Next && IsLowSurrogate(*Next)) {
                Pos += 2 * UnicodeEscapeLength;
                continue;
            }
        }
        if (IsHighSurrogate(*Unit) || IsLowSurrogate(*Unit))
            Places.push_back(Pos);
        Pos += UnicodeEscapeLength;
    }
    return Places;
}

// Writes the three bytes of the code point of the \u escape at Text[0].
char* PutEscapeAsBytes(std::string_view Text, char* Out)
{
    const char32_t Unit = *UnicodeEscapeAt(Text, 0);
    *Out++ = static_cast<char>(0xE0 | (Unit >> 12));
    *Out++ = static_cast<char>(0x80 | ((Unit >> 6) & 0x3F));
    *Out++ = static_cast<char>(0x80 | (Unit & 0x3F));
    return Out;
}

// Text with each escape at Places replaced by the three bytes of its code
// point, which the reader copies into the string as they are.
std::string WithEscapesAsBytes(std::string_view Text, const std::vector<std::size_t>& Places)
{
    std::string Result;
    Result.reserve(Text.size());
    std::size_t Done = 0;
    for (const std::size_t Pos : Places) {
        char Bytes[3];
        Result.append(Text.substr(Done, Pos - Done));
        Result.append(Bytes, PutEscapeAsBytes(Text.substr(Pos), Bytes));
        Done = Pos + UnicodeEscapeLength;
    }
    Result.append(Text.substr(Done));
    return Result;
}

// WithEscapesAsBytes within the buffer itself: each replacement is shorter
// than its escape, so the text moves only towards its start; the shorter
// text is ended by a NUL.
void ReplaceEscapesWithBytes(char* Text, std::size_t Size, const std::vector<std::size_t>& Places)
{
    char* Out = Text;
    std::size_t Done = 0;
    for (const std::size_t Pos : Places) {
        Out = std::copy(Text + Done, Text + Pos, Out);
        Out = PutEscapeAsBytes(std::string_view(Text + Pos, Size - Pos), Out);
        Done = Pos + UnicodeEscapeLength;
    }
    Out = std::copy(Text + Done, Text + Size, Out);
    *Out = '\0';
}

// Builds Document from the parse of Stream with BridgeJsonParseFlags plus
// ExtraFlags, within the nesting bound.
template <unsigned ExtraFlags, typename TStream>
TBridgeJsonFault ParseWithinDepth(TStream& Stream, TJsonDocument& Document)
{
    TBridgeJsonFault Fault = TBridgeJsonFault::None;
    auto Generate = [&](TJsonDocument& Target) {
        TDepthBoundHandler Handler(Target, MaxBridgeNestingDepth);
        rapidjson::Reader Reader;
        if (Reader.Parse<BridgeJsonParseFlags | ExtraFlags>(Stream, Handler).IsError())
            Fault = Handler.TooDeep() ? TBridgeJsonFault::TooDeep : TBridgeJsonFault::NotJson;
        return Fault == TBridgeJsonFault::None;
    };
    Document.Populate(Generate);
    return Fault;
}

TBridgeJsonFault ParseCopyWithinDepth(std::string_view Text, TJsonDocument& Document)
{
    rapidjson::MemoryStream Stream(Text.data(), Text.size());
    return ParseWithinDepth<0>(Stream, Document);
}

// The fault that keeps Text from being parsed at all, or None.
TBridgeJsonFault FaultBeforeParse(std::string_view Text)
{
    if (Text.size() > MaxBridgeMessageSize)
        return TBridgeJsonFault::TooLarge;
    // The reader stops at a NUL character; text behind one must not go unseen.
    if (Text.find('\0') != std::string_view::npos)
        return TBridgeJsonFault::NotJson;
    return TBridgeJsonFault::None;
}

// Keeps the first "id" and "uuid" of the message object and stops once it
// has both; everything else is passed over unseen. The top must be an object.
class THeadHandler : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, THeadHandler> {
public:
    TBridgeMessageHead Head;

    // null, and the numbers the flags never give
    bool Default() { return Value(std::nullopt); }
    bool Bool(bool Value) { return this->Value(Value ? "true" : "false"); }
    bool String(const char* Text, rapidjson::SizeType Length, bool) { return Value(std::string_view(Text, Length)); }
    bool RawNumber(const char* Text, rapidjson::SizeType Length, bool) { return Value(std::string_view(Text, Length)); }
    bool Key(const char* Text, rapidjson::SizeType Length, bool)
    {
        const std::string_view Name(Text, Length);
        FPending = nullptr;
        if (FDepth == 1 && Name == "id")
            FPending = &FId;
        else if (FDepth == 1 && Name == "uuid")
            FPending = &FUuid;
        return true;
    }
    bool StartObject() { return FDepth == 0 ? Enter() : Value(std::nullopt) && Enter(); }
    bool StartArray() { return FDepth > 0 && Value(std::nullopt) && Enter(); }
    bool EndObject(rapidjson::SizeType) { return Leave(); }
    bool EndArray(rapidjson::SizeType) { return Leave(); }

private:
    struct TMember {
        bool Seen = false;
        std::optional<std::string>* Text;
    };

    // The value of the member named last: kept when it is the first id or
    // uuid of the message object.
    bool Value(std::optional<std::string_view> Text)
    {
        if (FDepth == 0)
            return false;
        if (FPending != nullptr && !FPending->Seen) {
            FPending->Seen = true;
            if (Text)
                FPending->Text->emplace(*Text);
        }
        FPending = nullptr;
        return !(FId.Seen && FUuid.Seen);
    }
    bool Enter() { return ++FDepth <= MaxBridgeNestingDepth; }
    bool Leave() { return --FDepth > 0; }

    unsigned FDepth = 0;
    TMember FId{false, &Head.Id};
    TMember FUuid{false, &Head.Uuid};
    TMember* FPending = nullptr;
};

} // namespace

TBridgeJsonFault ParseBridgeJsonText(std::string_view Text, TJsonDocument& Document)
{
    Document.SetNull();
    if (const TBridgeJsonFault Fault = FaultBeforeParse(Text); Fault != TBridgeJsonFault::None)
        return Fault;
    const std::vector<std::size_t> LoneSurrogates = LoneSurrogateEscapes(Text);
    if (LoneSurrogates.empty())
        return ParseCopyWithinDepth(Text, Document);
    return ParseCopyWithinDepth(WithEscapesAsBytes(Text, LoneSurrogates), Document);
}

TBridgeJsonFault ParseBridgeJsonInPlace(char* Text, std::size_t Size, TJsonDocument& Document)
{
    Document.SetNull();
    if (const TBridgeJsonFault Fault = FaultBeforeParse(std::string_view(Text, Size)); Fault != TBridgeJsonFault::None)
        return Fault;
    const std::vector<std::size_t> LoneSurrogates = LoneSurrogateEscapes(std::string_view(Text, Size));
    if (!LoneSurrogates.empty())
        ReplaceEscapesWithBytes(Text, Size, LoneSurrogates);
    rapidjson::InsituStringStream Stream(Text);
    return ParseWithinDepth<rapidjson::kParseInsituFlag>(Stream, Document);
}

bool ParseBridgeJson(std::string_view Text, TJsonDocument& Document)
{
    return ParseBridgeJsonText(Text, Document) == TBridgeJsonFault::None;
}

TBridgeMessageHead ReadBridgeMessageHead(std::string_view Text)
{
    THeadHandler Handler;
    rapidjson::MemoryStream Stream(Text.data(), Text.size());
    rapidjson::Reader Reader;
    Reader.Parse<BridgeJsonParseFlags>(Stream, Handler);
    return std::move(Handler.Head);
}

std::optional<std::string> WebMessageStringValue(std::string_view Json)
{
    const std::string_view Text = SkipJsonWhiteSpace(Json);
    if (Text.empty() || Text.front() != '"')
        return std::nullopt;
    TJsonDocument Document;
    if (!ParseBridgeJson(Text, Document) || !Document.IsString())
        return std::nullopt;
    return std::string(Document.GetString(), Document.GetStringLength());
}

} // namespace Tarnwick::Shared
