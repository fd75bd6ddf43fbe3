// The key store on real SQLite files in temporary folders, and real processes
// writing into one store at once.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/gtk/KeyStore_sqlite.h"
#include "shared/exe/ExeUtils.h"
#include "unit/TestSupport.h"

namespace {
using namespace Tarnwick::Platform;
using Tarnwick::Shared::TExeUtils;
using Tarnwick::Test::TEnvironmentGuard;
using Tarnwick::Test::TTempDir;
namespace fs = std::filesystem;

class KeyStoreTest : public ::testing::Test {
protected:
    fs::path StorePath() const { return FDir / "config" / "tarnwick" / "registry.db"; }
    std::unique_ptr<IKeyStore> Open() const { return OpenSqliteKeyStore(StorePath().string()); }

    // Runs one SQL text directly on the store's file, as another program would.
    void RunSql(const std::string& Sql) const
    {
        sqlite3* Db = nullptr;
        ASSERT_EQ(sqlite3_open(StorePath().c_str(), &Db), SQLITE_OK);
        char* Error = nullptr;
        const int Result = sqlite3_exec(Db, Sql.c_str(), nullptr, nullptr, &Error);
        const std::string Message = Error ? Error : "";
        sqlite3_free(Error);
        sqlite3_close(Db);
        ASSERT_EQ(Result, SQLITE_OK) << Message;
    }

    // The number a query gives, read directly from the store's file.
    int CountRows(const std::string& Sql) const
    {
        sqlite3* Db = nullptr;
        sqlite3_stmt* Statement = nullptr;
        int Count = -1;
        if (sqlite3_open(StorePath().c_str(), &Db) == SQLITE_OK &&
            sqlite3_prepare_v2(Db, Sql.c_str(), -1, &Statement, nullptr) == SQLITE_OK &&
            sqlite3_step(Statement) == SQLITE_ROW)
            Count = sqlite3_column_int(Statement, 0);
        sqlite3_finalize(Statement);
        sqlite3_close(Db);
        return Count;
    }

    TTempDir FDir;
};

// One step of a session on a store and what it must answer. Value is the
// value written, or the value a read must give (nullopt: none).
enum class TOp { Write, Read, ValueExists, DeleteValue, KeyExists, DeleteKey };
struct TStep {
    TOp Op;
    std::string Key;
    std::string Name;
    std::optional<std::string> Value;
    bool Expected;
};

std::string Describe(const TStep& Step)
{
    static const char* const OpNames[] = {"Write", "Read", "ValueExists", "DeleteValue", "KeyExists", "DeleteKey"};
    return std::string(OpNames[static_cast<int>(Step.Op)]) + "(" + Step.Key + ", " + Step.Name + ")";
}

void RunStep(IKeyStore& Store, const TStep& Step)
{
    SCOPED_TRACE(Describe(Step));
    switch (Step.Op) {
    case TOp::Write:
        EXPECT_EQ(Store.WriteValue(Step.Key, Step.Name, Step.Value.value_or("")), Step.Expected);
        break;
    case TOp::Read:
        EXPECT_EQ(Store.ReadValue(Step.Key, Step.Name), Step.Value);
        break;
    case TOp::ValueExists:
        EXPECT_EQ(Store.ValueExists(Step.Key, Step.Name), Step.Expected);
        break;
    case TOp::DeleteValue:
        EXPECT_EQ(Store.DeleteValue(Step.Key, Step.Name), Step.Expected);
        break;
    case TOp::KeyExists:
        EXPECT_EQ(Store.KeyExists(Step.Key), Step.Expected);
        break;
    case TOp::DeleteKey:
        EXPECT_EQ(Store.DeleteKey(Step.Key), Step.Expected);
        break;
    }
}

const std::vector<TStep> Session = {
    // Nothing exists in a new store.
    {TOp::Read, "Software\\App", "Name", std::nullopt, false},
    {TOp::KeyExists, "Software", "", std::nullopt, false},
    {TOp::ValueExists, "Software\\App", "Name", std::nullopt, false},
    {TOp::DeleteValue, "Software\\App", "Name", std::nullopt, false},
    {TOp::DeleteKey, "Software\\App", "", std::nullopt, false},
    // A write creates the key and every missing parent.
    {TOp::Write, "Software\\App\\Settings", "Colour", "blue", true},
    {TOp::KeyExists, "Software", "", std::nullopt, true},
    {TOp::KeyExists, "Software\\App", "", std::nullopt, true},
    {TOp::Read, "Software\\App\\Settings", "Colour", "blue", false},
    {TOp::ValueExists, "Software\\App\\Settings", "Colour", std::nullopt, true},
    {TOp::ValueExists, "Software\\App", "Colour", std::nullopt, false},
    // One leading separator names the same key; two do not.
    {TOp::KeyExists, "\\Software\\App", "", std::nullopt, true},
    {TOp::Read, "\\Software\\App\\Settings", "Colour", "blue", false},
    {TOp::KeyExists, "\\\\Software", "", std::nullopt, false},
    // Key and value names compare without regard to case.
    {TOp::Read, "SOFTWARE\\app\\sEtTiNgS", "COLOUR", "blue", false},
    {TOp::Write, "software\\APP\\settings", "colour", "red", true},
    {TOp::Read, "Software\\App\\Settings", "Colour", "red", false},
    // An empty value is a value; text keeps every byte.
    {TOp::Write, "Software\\App\\Settings", "Empty", "", true},
    {TOp::Read, "Software\\App\\Settings", "Empty", "", false},
    {TOp::ValueExists, "Software\\App\\Settings", "Empty", std::nullopt, true},
    {TOp::Write, "Software\\App\\Settings", "Odd \"name\"", std::string("a\0b\\c\"\xC3\xA9", 8), true},
    {TOp::Read, "Software\\App\\Settings", "odd \"NAME\"", std::string("a\0b\\c\"\xC3\xA9", 8), false},
    // Values of the root itself.
    {TOp::Write, "", "AtRoot", "r", true},
    {TOp::Read, "\\", "atroot", "r", false},
    // A path with an empty name inside can be neither created nor opened.
    {TOp::Write, "Software\\\\App", "X", "x", false},
    {TOp::Write, "Software\\App\\", "X", "x", false},
    {TOp::KeyExists, "Software\\App\\", "", std::nullopt, false},
    {TOp::ValueExists, "Software\\App\\Settings", "X", std::nullopt, false},
    // Deleting a value.
    {TOp::DeleteValue, "Software\\App\\Settings", "EMPTY", std::nullopt, true},
    {TOp::DeleteValue, "Software\\App\\Settings", "Empty", std::nullopt, false},
    {TOp::Read, "Software\\App\\Settings", "Colour", "red", false},
    // Deleting a key takes its whole subtree, values included, and nothing beside it.
    {TOp::Write, "Software\\App\\Settings\\Deep\\Deeper", "V", "1", true},
    {TOp::Write, "Software\\Other", "V", "2", true},
    {TOp::DeleteKey, "software\\app", "", std::nullopt, true},
    {TOp::KeyExists, "Software\\App", "", std::nullopt, false},
    {TOp::KeyExists, "Software\\App\\Settings\\Deep\\Deeper", "", std::nullopt, false},
    {TOp::Read, "Software\\App\\Settings", "Colour", std::nullopt, false},
    {TOp::KeyExists, "Software", "", std::nullopt, true},
    {TOp::Read, "Software\\Other", "V", "2", false},
    {TOp::DeleteKey, "Software\\App", "", std::nullopt, false},
    // A key made again after its deletion starts empty.
    {TOp::Write, "Software\\App\\Settings", "New", "n", true},
    {TOp::Read, "Software\\App\\Settings\\Deep\\Deeper", "V", std::nullopt, false},
    {TOp::ValueExists, "Software\\App\\Settings", "Colour", std::nullopt, false},
    // The root itself is never deleted.
    {TOp::DeleteKey, "\\", "", std::nullopt, false},
    {TOp::DeleteKey, "", "", std::nullopt, false},
    {TOp::KeyExists, "Software\\Other", "", std::nullopt, true},
};

TEST_F(KeyStoreTest, SessionOfOperationsAnswersAsTheRegistryWould)
{
    const auto Store = Open();
    for (const TStep& Step : Session)
        RunStep(*Store, Step);
}

TEST_F(KeyStoreTest, ValuesOutliveTheStoreObjectAndReachAnotherOne)
{
    {
        const auto Writer = Open();
        ASSERT_TRUE(Writer->WriteValue("A\\B", "N", "kept"));
        const auto Reader = Open();
        EXPECT_EQ(Reader->ReadValue("a\\b", "n"), "kept");
    }
    EXPECT_EQ(Open()->ReadValue("A\\B", "N"), "kept");
}

// A deleted key leaves no row of its subtree behind in the file.
TEST_F(KeyStoreTest, DeletedSubtreeLeavesNothingInTheFile)
{
    const auto Store = Open();
    for (const char* Key : {"Keep", "Tree", "Tree\\A", "Tree\\A\\B", "Tree\\A\\B\\C", "Tree\\D"})
        ASSERT_TRUE(Store->WriteValue(Key, "V", Key));
    ASSERT_TRUE(Store->DeleteKey("Tree"));
    EXPECT_EQ(CountRows("SELECT count(*) FROM keys"), 1);
    EXPECT_EQ(CountRows("SELECT count(*) FROM key_values"), 1);
    EXPECT_EQ(Store->ReadValue("Keep", "V"), "Keep");
}

// Names that differ only by letter case are one name, in any script; other
// differences are kept apart.
struct TNamePair {
    std::string Written;
    std::string Other;
    bool Same;
};

TEST_F(KeyStoreTest, NamesCompareByTheirUpperCaseFormInEveryScript)
{
    const std::vector<TNamePair> Pairs = {
        {"Plain", "pLAIN", true},
        {"\xC3\x84rger", "\xC3\xA4RGER", true},           // Ärger, äRGER
        {"\xCE\xA3\xCE\xBF", "\xCF\x83\xCE\xBF", true},   // Σο, σο
        {"\xCF\x82", "\xCE\xA3", true},                   // final sigma, capital sigma
        {"\xD0\x96", "\xD0\xB6", true},                   // Cyrillic Ж, ж
        {"\xC5\xBF", "S", true},                          // long s
        {"Stra\xC3\x9F" "e", "STRASSE", false},           // ß is not two letters
        {"a", "\xC3\xA1", false},                         // a, á
        {"Bad\xFF", "bad\xFF", true},                     // not UTF-8: ASCII letters still fold
        {"Bad\xFF", "Bad\xFE", false},
    };
    const auto Store = Open();
    for (const TNamePair& Pair : Pairs) {
        SCOPED_TRACE(Pair.Written + " / " + Pair.Other);
        ASSERT_TRUE(Store->WriteValue("Names\\" + Pair.Written, Pair.Written, "v"));
        EXPECT_EQ(Store->KeyExists("Names\\" + Pair.Other), Pair.Same);
        EXPECT_EQ(Store->ValueExists("Names\\" + Pair.Written, Pair.Other), Pair.Same);
        ASSERT_TRUE(Store->DeleteKey("Names"));
    }
}

TEST_F(KeyStoreTest, ValueOfAnotherTypeIsAnErrorToReadAndReplacedByAWrite)
{
    ASSERT_TRUE(Open()->WriteValue("Typed", "Number", "x"));
    // A number and an expandable string, as another program may have stored them.
    RunSql("UPDATE key_values SET type = 4, data = x'2A000000' WHERE name = 'Number';"
           "INSERT INTO key_values(key, fold, name, type, data) SELECT key, 'PATH', 'Path', 2, '%HOME%\\x' "
           "FROM key_values WHERE name = 'Number';");
    const auto Store = Open();
    try {
        Store->ReadValue("typed", "number");
        FAIL() << "a number was read as text";
    } catch (const EKeyStoreError& Error) {
        EXPECT_NE(std::string(Error.what()).find("\"number\" of the key \"typed\" is not a string"), std::string::npos)
            << Error.what();
    }
    EXPECT_TRUE(Store->ValueExists("Typed", "Number"));
    EXPECT_EQ(Store->ReadValue("Typed", "Path"), "%HOME%\\x");
    ASSERT_TRUE(Store->WriteValue("Typed", "Number", "42"));
    EXPECT_EQ(Store->ReadValue("Typed", "Number"), "42");
}

// Others may not read the store: the folder is 0700, the file and its
// journal files 0600, even with a permissive umask.
TEST_F(KeyStoreTest, StoreIsTheUsersAlone)
{
    const mode_t Saved = umask(0);
    {
        const auto Store = Open();
        const bool Written = Store->WriteValue("K", "N", "secret");
        umask(Saved);
        ASSERT_TRUE(Written);
        for (const fs::path& File : {StorePath(), fs::path(StorePath().string() + "-wal"),
                                     fs::path(StorePath().string() + "-shm")}) {
            SCOPED_TRACE(File.string());
            struct stat Info {};
            ASSERT_EQ(stat(File.c_str(), &Info), 0);
            EXPECT_EQ(Info.st_mode & 0777, 0600u);
        }
    }
    struct stat Info {};
    ASSERT_EQ(stat(StorePath().parent_path().c_str(), &Info), 0);
    EXPECT_EQ(Info.st_mode & 0777, 0700u);
}

TEST_F(KeyStoreTest, ExistingFolderAndFileOpenToOthersAreClosed)
{
    fs::create_directories(StorePath().parent_path());
    fs::permissions(StorePath().parent_path(), fs::perms(0755));
    Tarnwick::Test::WriteFileBytes(StorePath(), {});
    fs::permissions(StorePath(), fs::perms(0644));
    ASSERT_TRUE(Open()->WriteValue("K", "N", "v"));
    EXPECT_EQ(fs::status(StorePath().parent_path()).permissions(), fs::perms(0700));
    EXPECT_EQ(fs::status(StorePath()).permissions(), fs::perms(0600));
}

// A store that cannot be opened says which file and why, from the operation
// that needed it.
TEST_F(KeyStoreTest, StoreThatCannotBeOpenedIsAnErrorNamingTheFile)
{
    fs::create_directories(StorePath().parent_path());
    fs::create_symlink(FDir / "elsewhere.db", StorePath());
    const auto Store = Open();
    try {
        Store->KeyExists("K");
        FAIL() << "a link was followed";
    } catch (const EKeyStoreError& Error) {
        EXPECT_NE(std::string(Error.what()).find(StorePath().string()), std::string::npos) << Error.what();
    }
    EXPECT_FALSE(fs::exists(FDir / "elsewhere.db"));
}

// A damaged file in which a key below "A" carries the root's number: a walk
// down from "A" comes back to "A" (and, deleting, would take every key).
TEST_F(KeyStoreTest, DeletingAKeyWhoseSubtreeLoopsBackToTheRootFailsAndChangesNothing)
{
    {
        const auto Writer = Open();
        ASSERT_TRUE(Writer->WriteValue("A\\B", "V", "kept"));
        ASSERT_TRUE(Writer->WriteValue("Other", "V", "other"));
    }
    RunSql("INSERT INTO keys(id, parent, name, fold) SELECT 0, id, 'Loop', 'LOOP' FROM keys WHERE fold = 'B'");
    const auto Store = Open();
    for (const std::string Key : {"A", "a\\b"}) {
        SCOPED_TRACE(Key);
        try {
            Store->DeleteKey(Key);
            FAIL() << "a key of a looping subtree was deleted";
        } catch (const EKeyStoreError& Error) {
            EXPECT_EQ(std::string(Error.what()), "Could not delete the key \"" + Key + "\" in the key store " +
                                                     StorePath().string() +
                                                     ": the file is damaged (a key below it links back to the root)");
        }
    }
    // Nothing was deleted, and the store goes on answering.
    EXPECT_EQ(CountRows("SELECT count(*) FROM keys"), 4);
    EXPECT_EQ(Store->ReadValue("A\\B", "V"), "kept");
    EXPECT_TRUE(Store->WriteValue("A\\C", "V", "new"));
    EXPECT_TRUE(Store->DeleteKey("Other"));
    EXPECT_FALSE(Store->KeyExists("Other"));
    EXPECT_EQ(Store->ReadValue("A\\C", "V"), "new");
}

// A store written by a later version of this code is not touched: its
// schema number stays and no table is made or changed.
TEST_F(KeyStoreTest, StoreOfANewerSchemaIsRefusedAndLeftAsItIs)
{
    ASSERT_TRUE(Open()->WriteValue("K", "N", "v"));
    const int Current = CountRows("PRAGMA user_version");
    ASSERT_GT(Current, 0);
    for (const int Newer : {Current + 1, Current + 10}) {
        SCOPED_TRACE(Newer);
        RunSql("PRAGMA user_version=" + std::to_string(Newer));
        try {
            Open()->ReadValue("K", "N");
            FAIL() << "a store of schema " << Newer << " was opened";
        } catch (const EKeyStoreError& Error) {
            EXPECT_EQ(std::string(Error.what()), "The key store " + StorePath().string() +
                                                     " was made by a newer version (schema " +
                                                     std::to_string(Newer) + ")");
        }
        EXPECT_EQ(CountRows("PRAGMA user_version"), Newer);
    }
    RunSql("PRAGMA user_version=" + std::to_string(Current));
    EXPECT_EQ(Open()->ReadValue("K", "N"), "v");
}

TEST_F(KeyStoreTest, UserStoreLivesInTheConfigFolder)
{
    TEnvironmentGuard Guard({"XDG_CONFIG_HOME", "HOME"});
    TEnvironmentGuard::Set("HOME", (FDir / "home").string());
    TEnvironmentGuard::Set("XDG_CONFIG_HOME", (FDir / "config").string());
    EXPECT_EQ(UserKeyStorePath(), StorePath().string());
    TEnvironmentGuard::Set("XDG_CONFIG_HOME", "relative/config");
    EXPECT_EQ(UserKeyStorePath(), (FDir / "home" / ".config" / "tarnwick" / "registry.db").string());
    TEnvironmentGuard::Set("XDG_CONFIG_HOME", std::nullopt);
    EXPECT_EQ(UserKeyStorePath(), (FDir / "home" / ".config" / "tarnwick" / "registry.db").string());
}

// Runs one writer process per name, all begun together, each writing Count
// values into the store at Path; true when every one succeeded.
bool RunWritersAtOnce(const fs::path& Path, const std::vector<std::string>& Writers, int Count)
{
    const std::string Helper = (TExeUtils::GetOwnExePath().parent_path() / "twk_keystore_writer").string();
    int Start[2];
    if (pipe2(Start, O_CLOEXEC) != 0)
        return false;
    std::vector<pid_t> Children;
    for (const std::string& Writer : Writers) {
        const pid_t Child = fork();
        if (Child == 0) {
            dup2(Start[0], STDIN_FILENO);
            execl(Helper.c_str(), Helper.c_str(), Path.c_str(), Writer.c_str(), std::to_string(Count).c_str(),
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        Children.push_back(Child);
    }
    // The writers begin when the start pipe closes.
    close(Start[0]);
    close(Start[1]);
    bool AllSucceeded = true;
    for (const pid_t Child : Children) {
        int Status = 0;
        AllSucceeded = waitpid(Child, &Status, 0) == Child && WIFEXITED(Status) && WEXITSTATUS(Status) == 0 &&
                       AllSucceeded;
    }
    return AllSucceeded;
}

// The ways a store's file goes away while an app has it open.
struct TRemoval {
    const char* Name;
    void (*Remove)(const fs::path& Store);
};

void RemoveWithJournalFiles(const fs::path& Store)
{
    for (const char* Suffix : {"", "-wal", "-shm"})
        fs::remove(Store.string() + Suffix);
}

const TRemoval Removals[] = {
    {"the file and its journal files", RemoveWithJournalFiles},
    {"the file alone", [](const fs::path& Store) { fs::remove(Store); }},
    {"the store's folder", [](const fs::path& Store) { fs::remove_all(Store.parent_path()); }},
};

// The file deleted under a store in use: its later writes go to the file now
// at the path, which other processes open too, made anew the user's alone.
TEST_F(KeyStoreTest, WritesAfterTheFileIsDeletedReachTheFileOtherProcessesOpen)
{
    for (const TRemoval& Removal : Removals) {
        SCOPED_TRACE(Removal.Name);
        {
            const auto Store = Open();
            ASSERT_TRUE(Store->WriteValue("K", "Before", "b"));
            Removal.Remove(StorePath());
            ASSERT_FALSE(fs::exists(StorePath()));
            EXPECT_TRUE(Store->WriteValue("K", "After", "a"));
            EXPECT_EQ(Store->ReadValue("K", "Before"), std::nullopt);
            // Another process writes into the store it finds; this one reads it.
            ASSERT_TRUE(RunWritersAtOnce(StorePath(), {"Other"}, 1));
            EXPECT_EQ(Store->ReadValue("Shared\\Part0", "Other-0"), "0");
            EXPECT_EQ(fs::status(StorePath()).permissions(), fs::perms(0600));
            EXPECT_EQ(fs::status(StorePath().parent_path()).permissions(), fs::perms(0700));
        }
        const auto Later = Open();
        EXPECT_EQ(Later->ReadValue("K", "After"), "a");
        EXPECT_EQ(Later->ReadValue("Shared\\Part0", "Other-0"), "0");
        fs::remove_all(StorePath().parent_path());
    }
}

// The file replaced by a copy (moved in over it) under a store in use: the
// store reads the copy, and its own journal files are not taken for the
// copy's.
TEST_F(KeyStoreTest, FileReplacedByACopyIsReadAsTheCopy)
{
    const fs::path Copy = FDir / "copy.db";
    {
        const auto Other = OpenSqliteKeyStore(Copy.string());
        for (int I = 0; I < 50; ++I)
            ASSERT_TRUE(Other->WriteValue("Copied\\Part" + std::to_string(I), "V", std::to_string(I)));
    }
    const auto Store = Open();
    for (int I = 0; I < 50; ++I)
        ASSERT_TRUE(Store->WriteValue("Mine\\Part" + std::to_string(I), "V", std::to_string(I)));
    fs::rename(Copy, StorePath());
    EXPECT_EQ(Store->ReadValue("Copied\\Part7", "V"), "7");
    EXPECT_FALSE(Store->KeyExists("Mine"));
    ASSERT_TRUE(Store->WriteValue("Copied\\Part7", "Later", "l"));
    ASSERT_TRUE(RunWritersAtOnce(StorePath(), {"Other"}, 1));
    EXPECT_EQ(Store->ReadValue("Shared\\Part0", "Other-0"), "0");
    const auto Later = Open();
    EXPECT_EQ(Later->ReadValue("Copied\\Part7", "Later"), "l");
    EXPECT_EQ(Later->ReadValue("Copied\\Part49", "V"), "49");
}

// A store still on a deleted file, closed while another one works on the
// file now at the path: the journal files of that name are the other one's
// and stay, so what a third process writes still reaches it.
TEST_F(KeyStoreTest, StoreClosedAfterItsFileWasDeletedLeavesTheNewFilesJournalAlone)
{
    auto Old = Open();
    ASSERT_TRUE(Old->WriteValue("K", "Old", "o"));
    RemoveWithJournalFiles(StorePath());
    const auto Current = Open();
    ASSERT_TRUE(Current->WriteValue("K", "Current", "c"));
    Old.reset();
    for (const char* Suffix : {"-wal", "-shm"})
        EXPECT_TRUE(fs::exists(StorePath().string() + Suffix)) << Suffix;
    ASSERT_TRUE(RunWritersAtOnce(StorePath(), {"Other"}, 1));
    EXPECT_EQ(Current->ReadValue("Shared\\Part0", "Other-0"), "0");
    EXPECT_EQ(Current->ReadValue("K", "Current"), "c");
}

// Two processes each write 1,000 values, one transaction each, into the same
// keys at the same time; every value arrives.
TEST_F(KeyStoreTest, TwoProcessesWritingAtOnceLoseNothing)
{
    constexpr int ValuesEach = 1000;
    const std::vector<std::string> Writers = {"A", "B"};
    EXPECT_TRUE(RunWritersAtOnce(StorePath(), Writers, ValuesEach));
    const auto Store = Open();
    int Found = 0;
    for (const std::string& Writer : Writers)
        for (int I = 0; I < ValuesEach; ++I)
            Found += Store->ReadValue("Shared\\Part" + std::to_string(I % 10), Writer + "-" + std::to_string(I)) ==
                     std::to_string(I);
    EXPECT_EQ(Found, static_cast<int>(Writers.size()) * ValuesEach);
}

} // namespace
