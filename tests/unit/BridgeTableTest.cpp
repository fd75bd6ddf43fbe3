// The three descriptions of the bridge's calls agree: the page script that
// defines window.twk, the C++ function table and the type declarations
// given to app authors. Each is read from the source tree and reduced to one
// row per call: function number, page method, argument names.

#include "shared/bridge/BridgeFunctions.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct TCallRow {
    std::optional<int> Id;           // absent where the source does not give numbers
    std::vector<std::string> Args;   // names of the members of "data"
    bool TakesArgs = false;          // the method has an args parameter

    bool operator==(const TCallRow&) const = default;
};

using TCalls = std::map<std::string, TCallRow>; // by page method

std::string ReadSource(const std::string& RelativePath)
{
    const std::string Path = std::string(TWK_SOURCE_DIR) + "/" + RelativePath;
    std::ifstream File(Path, std::ios::binary);
    EXPECT_TRUE(File.is_open()) << Path;
    std::ostringstream Text;
    Text << File.rdbuf();
    return Text.str();
}

std::vector<std::string> Members(const Tarnwick::Shared::TBridgeMembers& Members)
{
    std::vector<std::string> Names;
    for (std::string_view Name : Members)
        if (!Name.empty())
            Names.emplace_back(Name);
    return Names;
}

TCalls TableCalls()
{
    TCalls Calls;
    for (const Tarnwick::Shared::TBridgeFunction& Function : Tarnwick::Shared::BridgeFunctionTable())
        Calls[std::string(Function.Method)] = {Function.Id, Members(Function.Members), Function.TakesData()};
    return Calls;
}

// window.twk: "<group>: {" opens a namespace at two blanks of indentation;
// each method is "<name>: function (args) { return ....call(<id>, args); }".
TCalls PageScriptCalls(const std::string& Script)
{
    TCalls Calls;
    const std::regex Group(R"(^  (\w+): \{$)");
    const std::regex Method(R"(^\s+(\w+): function \((\w*)\) \{\s*$)");
    const std::regex Call(R"(^\s+return (?:this|window\.twk)\.call\((\d+), (args|\{\})\);\s*$)");
    std::istringstream Lines(Script);
    std::string Line, Namespace, Name, Parameter;
    std::smatch Match;
    while (std::getline(Lines, Line)) {
        if (!Line.empty() && Line.back() == '\r')
            Line.pop_back();
        if (std::regex_match(Line, Match, Group))
            Namespace = Match[1];
        else if (Line == "  },")
            Namespace.clear();
        else if (std::regex_match(Line, Match, Method))
            Name = Match[1], Parameter = Match[2];
        else if (std::regex_match(Line, Match, Call)) {
            const bool PassesArgs = Match[2] == "args";
            EXPECT_EQ(PassesArgs, Parameter == "args") << Namespace << "." << Name;
            Calls[Namespace.empty() ? Name : Namespace + "." + Name] = {std::stoi(Match[1]), {}, PassesArgs};
        }
    }
    return Calls;
}

// The body of each "export interface <Name> [extends <Base>] { ... }".
struct TInterface {
    std::string Base;
    std::string Body;
};

std::map<std::string, TInterface> Interfaces(const std::string& Declarations)
{
    std::map<std::string, TInterface> Found;
    const std::regex Head(R"(export interface (\w+)(?: extends (\w+))? \{)");
    for (auto It = std::sregex_iterator(Declarations.begin(), Declarations.end(), Head); It != std::sregex_iterator();
         ++It) {
        const std::size_t Begin = static_cast<std::size_t>(It->position(0) + It->length(0));
        const std::size_t End = Declarations.find("\n}", Begin);
        Found[(*It)[1]] = {(*It)[2], Declarations.substr(Begin, End - Begin)};
    }
    return Found;
}

// Lines of Body matching Pattern, with the base interface's lines first.
std::vector<std::smatch> InterfaceLines(const std::map<std::string, TInterface>& All, const std::string& Name,
                                        const std::regex& Pattern)
{
    std::vector<std::smatch> Lines;
    const auto Found = All.find(Name);
    EXPECT_NE(Found, All.end()) << "interface " << Name;
    if (Found == All.end())
        return Lines;
    if (!Found->second.Base.empty())
        Lines = InterfaceLines(All, Found->second.Base, Pattern);
    const std::string& Body = Found->second.Body;
    for (auto It = std::sregex_iterator(Body.begin(), Body.end(), Pattern); It != std::sregex_iterator(); ++It)
        Lines.push_back(*It);
    return Lines;
}

TCalls DeclaredCalls(const std::string& Declarations)
{
    const auto All = Interfaces(Declarations);
    const std::regex Member(R"(\n  (\w+)\??:)");
    const std::regex GroupMember(R"(\n  (\w+): (Twk\w+);)");
    const std::regex Method(R"(\n  (\w+)\((?:this: Twk|args: (\w+))?\): Promise<)");

    auto ArgNames = [&](const std::string& ArgsType) {
        std::vector<std::string> Names;
        for (const std::smatch& Line : InterfaceLines(All, ArgsType, Member))
            Names.push_back(Line[1]);
        return Names;
    };
    TCalls Calls;
    auto AddMethods = [&](const std::string& Interface, const std::string& Prefix) {
        for (const std::smatch& Line : InterfaceLines(All, Interface, Method)) {
            const bool TakesArgs = Line[2].matched;
            Calls[Prefix + std::string(Line[1])] = {std::nullopt, TakesArgs ? ArgNames(Line[2]) : std::vector<std::string>{},
                                                    TakesArgs};
        }
    };
    AddMethods("Twk", "");
    for (const std::smatch& Group : InterfaceLines(All, "Twk", GroupMember))
        if (Group[1] != "events")
            AddMethods(Group[2], std::string(Group[1]) + ".");
    return Calls;
}

// Rows of Left and Right that differ, or that only one of them has.
std::vector<std::string> Differences(const TCalls& Left, const TCalls& Right, bool CompareIds, bool CompareArgs)
{
    std::vector<std::string> Found;
    for (const auto& [Method, Row] : Left) {
        const auto Other = Right.find(Method);
        if (Other == Right.end())
            Found.push_back(Method + " missing");
        else if ((CompareIds && Row.Id != Other->second.Id) || Row.TakesArgs != Other->second.TakesArgs ||
                 (CompareArgs && Row.Args != Other->second.Args))
            Found.push_back(Method + " differs");
    }
    for (const auto& Entry : Right)
        if (!Left.contains(Entry.first))
            Found.push_back(Entry.first + " extra");
    return Found;
}

TEST(BridgeCallTable, PageScriptTableAndDeclarationsAgree)
{
    const TCalls Table = TableCalls();
    const TCalls Page = PageScriptCalls(ReadSource("resources/twk-external.js"));
    const TCalls Declared = DeclaredCalls(ReadSource("types/twk.d.ts"));

    EXPECT_EQ(Table.size(), 61u);
    EXPECT_EQ(Differences(Table, Page, true, false), std::vector<std::string>{}) << "table against page script";
    EXPECT_EQ(Differences(Table, Declared, false, true), std::vector<std::string>{}) << "table against declarations";
}

} // namespace
