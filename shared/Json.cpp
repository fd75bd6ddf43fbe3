// JSON reading and writing helpers over RapidJSON.
#include "shared/Json.h"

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
    // Example with a bound of 2: in [[[]]] the third StartArray raises the depth to 3, returns
    // false and the reader stops with an error.
    bool StartObject() { return Enter() && FDocument.StartObject(); }
    bool EndObject(rapidjson::SizeType Count) { return Leave() && FDocument.EndObject(Count); }
    bool StartArray() { return Enter() && FDocument.StartArray(); }
    bool EndArray(rapidjson::SizeType Count) { return Leave() && FDocument.EndArray(Count); }

private:
    bool Enter() { return ++FDepth <= FMaxDepth; }
    bool Leave()
    {
        // Never fails: the reader itself rejects an unbalanced close before it reaches the
        // handler.
        --FDepth;
        return true;
    }

    TJsonDocument& FDocument;
    unsigned FMaxDepth;
    unsigned FDepth = 0;
};

std::string_view SkipJsonWhiteSpace(std::string_view Text)
{
    // Only the four JSON whitespace characters count; all-whitespace text gives an empty view.
    const std::size_t Start = Text.find_first_not_of(" \t\r\n");
    return Start == std::string_view::npos ? std::string_view() : Text.substr(Start);
}

} // namespace

bool ParseBridgeJson(std::string_view Text, TJsonDocument& Document)
{
    // Set first so that every false return, the early one included, leaves Document null; Populate
    // replaces it only when Generate returns true.
    Document.SetNull();
    // The reader stops at a NUL character; text behind one must not go unseen.
    if (Text.size() > MaxBridgeMessageSize || Text.find('\0') != std::string_view::npos)
        return false;
    // Populate returns the document, not the parse result, so the outcome is carried out through
    // this flag.
    bool Parsed = false;
    auto Generate = [&](TJsonDocument& Target) {
        TDepthBoundHandler Handler(Target, MaxBridgeNestingDepth);
        rapidjson::MemoryStream Stream(Text.data(), Text.size());
        rapidjson::Reader Reader;
        Parsed = !Reader.Parse<BridgeJsonParseFlags>(Stream, Handler).IsError();
        return Parsed;
    };
    Document.Populate(Generate);
    return Parsed;
}

std::optional<std::string> WebMessageStringValue(std::string_view Json)
{
    // Only a top-level string counts: text whose first non-space character is not a quote, such as
    // {"a":1}, is refused without parsing.
    const std::string_view Text = SkipJsonWhiteSpace(Json);
    if (Text.empty() || Text.front() != '"')
        return std::nullopt;
    TJsonDocument Document;
    if (!ParseBridgeJson(Text, Document) || !Document.IsString())
        return std::nullopt;
    return std::string(Document.GetString(), Document.GetStringLength());
}

} // namespace Tarnwick::Shared
