// Linux parts of TStrUtils: media types from the shared MIME database and the
// resolution pattern through PCRE2.
#include "shared/system/SysUtils.h"
#include "shared/text/StrUtils.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <charconv>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>

namespace Tarnwick::Shared {

namespace {

// ---------------------------------------------------------------------------
// Shared MIME database

constexpr std::string_view DefaultDataDirs = "/usr/local/share:/usr/share";

std::string EnvironmentValue(const char* Name)
{
    const char* Value = std::getenv(Name);
    return Value != nullptr ? Value : "";
}

// The data folders in order of precedence: $XDG_DATA_HOME (default
// $HOME/.local/share), then each of $XDG_DATA_DIRS. Relative entries are
// ignored, as the base directory rules ask.
std::vector<std::string> DataDirectories()
{
    std::vector<std::string> Directories{XdgBaseFolder("XDG_DATA_HOME", ".local/share")};
    std::string DataDirs = EnvironmentValue("XDG_DATA_DIRS");
    if (DataDirs.empty()) {
        DataDirs = DefaultDataDirs;
    }
    for (std::string& Candidate : TStrUtils::ExplodeStrings(":", DataDirs)) {
        if (!Candidate.empty() && Candidate.front() == '/') {
            Directories.push_back(std::move(Candidate));
        }
    }
    return Directories;
}

struct TGlobEntry {
    int Weight;
    std::string Extension; // lower-case, with its dot
    std::string MediaType; // lower-case
};

bool HasFlag(std::string_view Flags, std::string_view Flag)
{
    for (const std::string& Item : TStrUtils::ExplodeStrings(",", Flags)) {
        if (Item == Flag) {
            return true;
        }
    }
    return false;
}

// ".ext" for a glob of the form "*.ext"; nothing for any other pattern. An
// extension with a further dot can never be looked up (the lookup takes the
// text from the last dot), so "*.tar.gz" is left out as well.
std::optional<std::string_view> SimpleGlobExtension(std::string_view Glob)
{
    if (Glob.size() < 3 || Glob.substr(0, 2) != "*.") {
        return std::nullopt;
    }
    const std::string_view Extension = Glob.substr(1);
    if (Extension.find_first_of("*?[]\\.", 1) != std::string_view::npos) {
        return std::nullopt;
    }
    return Extension;
}

// One line of a globs2 file: "weight:type:glob[:flags]". Comments, malformed
// lines and patterns other than "*.ext" give nothing. A case-sensitive glob
// with upper-case letters ("*.C") is skipped: the lookup lower-cases the
// extension, so such a glob would wrongly take over the lower-case one.
std::optional<TGlobEntry> ParseGlobLine(std::string_view Line)
{
    if (Line.empty() || Line.front() == '#') {
        return std::nullopt;
    }
    const TArrayStrings Fields = TStrUtils::ExplodeStrings(":", Line);
    if (Fields.size() < 3 || Fields[1].empty()) {
        return std::nullopt;
    }
    int Weight = 0;
    const std::string& WeightText = Fields[0];
    const auto [End, Error] = std::from_chars(WeightText.data(), WeightText.data() + WeightText.size(), Weight);
    if (Error != std::errc() || End != WeightText.data() + WeightText.size()) {
        return std::nullopt;
    }
    const std::optional<std::string_view> Extension = SimpleGlobExtension(Fields[2]);
    if (!Extension) {
        return std::nullopt;
    }
    const std::string LowerExtension = TStrUtils::LowerCase(*Extension);
    const bool CaseSensitive = Fields.size() > 3 && HasFlag(Fields[3], "cs");
    if (CaseSensitive && LowerExtension != *Extension) {
        return std::nullopt;
    }
    return TGlobEntry{Weight, LowerExtension, TStrUtils::LowerCase(Fields[1])};
}

struct TWeightedType {
    int Weight;
    std::string MediaType;
};

using TWeightedTable = std::map<std::string, TWeightedType, std::less<>>;

// Keeps the heavier entry; on equal weights the one seen first (from the
// folder of higher precedence) stays.
void AddGlobEntry(TWeightedTable& Table, TGlobEntry Entry)
{
    const auto Found = Table.find(Entry.Extension);
    if (Found == Table.end()) {
        Table.emplace(std::move(Entry.Extension), TWeightedType{Entry.Weight, std::move(Entry.MediaType)});
    } else if (Entry.Weight > Found->second.Weight) {
        Found->second = TWeightedType{Entry.Weight, std::move(Entry.MediaType)};
    }
}

void ReadGlobsFile(const std::string& Path, TWeightedTable& Table)
{
    std::ifstream File(Path);
    std::string Line;
    while (std::getline(File, Line)) {
        if (std::optional<TGlobEntry> Entry = ParseGlobLine(Line)) {
            AddGlobEntry(Table, std::move(*Entry));
        }
    }
}

// ---------------------------------------------------------------------------
// Resolution pattern

struct TPatternDeleter {
    void operator()(pcre2_code* Code) const { pcre2_code_free(Code); }
};

struct TMatchDataDeleter {
    void operator()(pcre2_match_data* Data) const { pcre2_match_data_free(Data); }
};

using TPattern = std::unique_ptr<pcre2_code, TPatternDeleter>;
using TMatchData = std::unique_ptr<pcre2_match_data, TMatchDataDeleter>;

// Compiled once; a compiled pattern may be shared by threads, match data may not.
const pcre2_code* ResolutionPattern()
{
    static const TPattern Pattern = [] {
        static constexpr char Source[] = "([0-9]+)x([0-9]+)";
        int ErrorCode = 0;
        PCRE2_SIZE ErrorOffset = 0;
        return TPattern(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(Source), PCRE2_ZERO_TERMINATED, 0, &ErrorCode,
                                      &ErrorOffset, nullptr));
    }();
    return Pattern.get();
}

std::string_view CapturedGroup(std::string_view Subject, const PCRE2_SIZE* Offsets, int Group)
{
    const PCRE2_SIZE Start = Offsets[2 * Group];
    const PCRE2_SIZE End = Offsets[2 * Group + 1];
    return Subject.substr(Start, End - Start);
}

} // namespace

// Reads the globs2 files of every data folder; only "*.ext" patterns count,
// and each extension keeps its heaviest registration.
TMIMETypeTable TStrUtils::GetSystemMIMETypes()
{
    TWeightedTable Weighted;
    for (const std::string& Directory : DataDirectories()) {
        ReadGlobsFile(Directory + "/mime/globs2", Weighted);
    }
    TMIMETypeTable Table;
    for (auto& [Extension, Type] : Weighted) {
        Table.emplace(Extension, std::move(Type.MediaType));
    }
    return Table;
}

bool TStrUtils::FindResolution(std::string_view Value, std::string_view& WidthText, std::string_view& HeightText)
{
    const pcre2_code* Pattern = ResolutionPattern();
    if (Pattern == nullptr || Value.empty()) {
        return false;
    }
    const TMatchData MatchData(pcre2_match_data_create_from_pattern(Pattern, nullptr));
    if (!MatchData) {
        return false;
    }
    const int Result =
        pcre2_match(Pattern, reinterpret_cast<PCRE2_SPTR>(Value.data()), Value.size(), 0, 0, MatchData.get(), nullptr);
    if (Result < 3) {
        return false;
    }
    const PCRE2_SIZE* Offsets = pcre2_get_ovector_pointer(MatchData.get());
    WidthText = CapturedGroup(Value, Offsets, 1);
    HeightText = CapturedGroup(Value, Offsets, 2);
    return true;
}

} // namespace Tarnwick::Shared
