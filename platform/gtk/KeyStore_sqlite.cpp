#include "platform/gtk/KeyStore_sqlite.h"

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include <fcntl.h>
#include <glib.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include "shared/system/SysUtils.h"
#include "shared/system/SystemError.h"

namespace Tarnwick::Platform {
namespace {

constexpr std::string_view StoreFolderName = "tarnwick";
constexpr std::string_view StoreFileName = "registry.db";
constexpr char KeySeparator = '\\';

// The schema this code reads and writes, kept in PRAGMA user_version.
constexpr int SchemaVersion = 1;
// A writer waits this long for another process's transaction to end.
constexpr int BusyTimeoutMs = 30000;
// The pause between two tries of what the busy handler does not cover.
constexpr int RetryPauseMs = 5;

// Value types as the registry numbers them; the store writes strings only but
// reads whatever type a value holds.
constexpr int StringType = 1;           // REG_SZ
constexpr int ExpandableStringType = 2; // REG_EXPAND_SZ

// The parent of top-level keys: the root has no row of its own.
constexpr sqlite3_int64 RootKeyId = 0;

constexpr const char* SchemaSql = R"sql(
CREATE TABLE IF NOT EXISTS keys(
  id INTEGER PRIMARY KEY,
  parent INTEGER NOT NULL,
  name TEXT NOT NULL,
  fold TEXT NOT NULL,
  UNIQUE(parent, fold));
CREATE TABLE IF NOT EXISTS key_values(
  key INTEGER NOT NULL,
  fold TEXT NOT NULL,
  name TEXT NOT NULL,
  type INTEGER NOT NULL,
  data BLOB,
  PRIMARY KEY(key, fold)) WITHOUT ROWID;
)sql";

// The key ?1 and every key below it. UNION (not UNION ALL) visits each key
// once, so the walk ends even when a damaged file's parent links form a cycle.
#define SubtreeSql                                                                                                     \
    "WITH RECURSIVE subtree(id) AS"                                                                                    \
    " (SELECT ?1 UNION SELECT keys.id FROM keys JOIN subtree ON keys.parent = subtree.id) "

// The statements of the store, prepared once per connection.
enum TStatementId : std::size_t {
    SelectChildKey,
    InsertKey,
    SelectValue,
    UpsertValue,
    DeleteValueRow,
    SelectSubtreeKey,
    DeleteSubtreeValues,
    DeleteSubtreeKeys,
    BeginRead,
    BeginWrite,
    Commit,
    Rollback,
    StatementCount
};

constexpr std::array<const char*, StatementCount> StatementSql = {
    "SELECT id FROM keys WHERE parent = ?1 AND fold = ?2",
    "INSERT INTO keys(parent, name, fold) VALUES(?1, ?2, ?3)",
    "SELECT type, data FROM key_values WHERE key = ?1 AND fold = ?2",
    "INSERT INTO key_values(key, fold, name, type, data) VALUES(?1, ?2, ?3, ?4, ?5)"
    " ON CONFLICT(key, fold) DO UPDATE SET type = excluded.type, data = excluded.data",
    "DELETE FROM key_values WHERE key = ?1 AND fold = ?2",
    SubtreeSql "SELECT id FROM subtree WHERE id = ?2",
    SubtreeSql "DELETE FROM key_values WHERE key IN subtree",
    SubtreeSql "DELETE FROM keys WHERE id IN subtree",
    "BEGIN DEFERRED",
    "BEGIN IMMEDIATE",
    "COMMIT",
    "ROLLBACK",
};
#undef SubtreeSql

// The write-ahead log and its shared memory, named after the store's file.
constexpr std::array<const char*, 2> JournalSuffixes = {"-wal", "-shm"};

// Which file a name named, to notice when it comes to name another (the
// user deleted or replaced the file while it was open).
struct TFileIdentity {
    dev_t Device = 0;
    ino_t Inode = 0;
};

TFileIdentity FileIdentityAt(const std::string& Path)
{
    struct stat Info {};
    return lstat(Path.c_str(), &Info) == 0 ? TFileIdentity{Info.st_dev, Info.st_ino} : TFileIdentity{};
}

// Whether Path names the file Identity was taken from (never when it was
// taken from no file).
bool FileIsAt(const TFileIdentity& Identity, const std::string& Path)
{
    const TFileIdentity Now = FileIdentityAt(Path);
    return Identity.Inode != 0 && Now.Device == Identity.Device && Now.Inode == Identity.Inode;
}

std::string Quoted(std::string_view Text)
{
    return "\"" + std::string(Text) + "\"";
}

// The names of a key path, one leading separator dropped; nothing when a name
// inside is empty (such a key can be neither opened nor created).
std::optional<std::vector<std::string_view>> SplitKeyPath(std::string_view Key)
{
    if (!Key.empty() && Key.front() == KeySeparator)
        Key.remove_prefix(1);
    std::vector<std::string_view> Names;
    if (Key.empty())
        return Names;
    for (;;) {
        const std::size_t End = Key.find(KeySeparator);
        const std::string_view Name = Key.substr(0, End);
        if (Name.empty())
            return std::nullopt;
        Names.push_back(Name);
        if (End == std::string_view::npos)
            return Names;
        Key.remove_prefix(End + 1);
    }
}

// A folder of the user's own that others may enter is closed to them.
void CloseToOthers(const std::string& Folder)
{
    struct stat Info {};
    if (lstat(Folder.c_str(), &Info) == 0 && S_ISDIR(Info.st_mode) && Info.st_uid == geteuid() &&
        (Info.st_mode & 077) != 0)
        chmod(Folder.c_str(), 0700);
}

// One use of a prepared statement: bound on creation, reset when done.
class TStatementUse {
public:
    TStatementUse(sqlite3_stmt* Statement) : FStatement(Statement) {}
    ~TStatementUse()
    {
        sqlite3_reset(FStatement);
        sqlite3_clear_bindings(FStatement);
    }
    TStatementUse(const TStatementUse&) = delete;
    TStatementUse& operator=(const TStatementUse&) = delete;

    TStatementUse& Bind(int Index, sqlite3_int64 Value)
    {
        FResult = FResult == SQLITE_OK ? sqlite3_bind_int64(FStatement, Index, Value) : FResult;
        return *this;
    }
    TStatementUse& Bind(int Index, std::string_view Text)
    {
        FResult = FResult == SQLITE_OK
                      ? sqlite3_bind_text64(FStatement, Index, Text.data(), Text.size(), SQLITE_TRANSIENT, SQLITE_UTF8)
                      : FResult;
        return *this;
    }
    // SQLITE_ROW, SQLITE_DONE or an error code.
    int Step() { return FResult == SQLITE_OK ? sqlite3_step(FStatement) : FResult; }
    sqlite3_stmt* Statement() const { return FStatement; }

private:
    sqlite3_stmt* FStatement;
    int FResult = SQLITE_OK;
};

class TSqliteKeyStore final : public IKeyStore {
public:
    explicit TSqliteKeyStore(std::string FilePath) : FPath(std::move(FilePath)) {}
    ~TSqliteKeyStore() override { Close(); }
    TSqliteKeyStore(const TSqliteKeyStore&) = delete;
    TSqliteKeyStore& operator=(const TSqliteKeyStore&) = delete;

    bool WriteValue(std::string_view Key, std::string_view Name, std::string_view Value) override;
    std::optional<std::string> ReadValue(std::string_view Key, std::string_view Name) override;
    bool ValueExists(std::string_view Key, std::string_view Name) override;
    bool DeleteValue(std::string_view Key, std::string_view Name) override;
    bool KeyExists(std::string_view Key) override;
    bool DeleteKey(std::string_view Key) override;

private:
    using TWork = std::function<bool()>;
    using TKeyWork = std::function<bool(sqlite3_int64 KeyId)>;
    struct TValueRow {
        int Type;
        std::string Data;
    };

    void Open();
    void OpenFile();
    void NoteJournalFiles();
    void RemoveOwnJournalFiles() const;
    void PrepareSchema();
    void UseWriteAheadLog();
    void Close();
    [[noreturn]] void Fail(const std::string& What) const;
    [[noreturn]] void FailBecause(const std::string& What, std::string_view Reason) const;
    void Execute(TStatementId Id, const std::string& What);
    // Runs Work in one transaction (a write transaction when Write), which
    // commits when Work returns true and rolls back otherwise or when it
    // throws. Returns what Work returned.
    bool InTransaction(bool Write, const std::string& What, const TWork& Work);

    // Runs Work on the key in one transaction (see InTransaction); false
    // without running it when the key does not exist or cannot be named.
    bool OnExistingKey(bool Write, std::string_view Key, const std::string& What, const TKeyWork& Work);
    std::optional<TValueRow> FindValue(sqlite3_int64 KeyId, std::string_view Name, const std::string& What);
    // Steps Use once: true on a row, false when done; fails on an error.
    bool StepToRow(TStatementUse& Use, const std::string& What);
    std::optional<sqlite3_int64> FindChildKey(sqlite3_int64 Parent, std::string_view FoldedName,
                                              const std::string& What);
    std::optional<sqlite3_int64> FindKey(const std::vector<std::string_view>& Names, const std::string& What);
    sqlite3_int64 CreateKey(const std::vector<std::string_view>& Names, const std::string& What);
    bool SubtreeHoldsRoot(sqlite3_int64 KeyId, const std::string& What);
    void ExecuteOnKey(TStatementId Id, sqlite3_int64 KeyId, const std::string& What);
    void ExecuteOnValue(TStatementId Id, sqlite3_int64 KeyId, std::string_view Name, const std::string& What);

    const std::string FPath;
    std::mutex FLock;
    sqlite3* FDb = nullptr;
    // The files opened, to notice when their names come to name others.
    TFileIdentity FFile;
    std::array<TFileIdentity, JournalSuffixes.size()> FJournalFiles{};
    std::array<sqlite3_stmt*, StatementCount> FStatements{};
};

std::string ValueWhat(std::string_view Verb, std::string_view Key, std::string_view Name)
{
    return std::string(Verb) + " the value " + Quoted(Name) + " of the key " + Quoted(Key);
}

std::string KeyWhat(std::string_view Verb, std::string_view Key)
{
    return std::string(Verb) + " the key " + Quoted(Key);
}

void TSqliteKeyStore::Fail(const std::string& What) const
{
    FailBecause(What, FDb ? sqlite3_errmsg(FDb) : "out of memory");
}

void TSqliteKeyStore::FailBecause(const std::string& What, std::string_view Reason) const
{
    throw EKeyStoreError("Could not " + What + " in the key store " + FPath + ": " + std::string(Reason));
}

// The folder 0700 and the file 0600, both the user's own, made before SQLite
// opens the file; its journal files take the file's permissions.
void TSqliteKeyStore::OpenFile()
{
    const std::string Folder = FPath.substr(0, FPath.rfind('/'));
    if (!Folder.empty()) {
        const std::string Parent = Folder.substr(0, Folder.rfind('/'));
        if (!Parent.empty())
            g_mkdir_with_parents(Parent.c_str(), 0700);
        if (mkdir(Folder.c_str(), 0700) != 0 && errno != EEXIST)
            throw EKeyStoreError(Shared::SystemErrorText("Cannot create the key store's folder", Folder));
        CloseToOthers(Folder);
    }
    const int Fd = open(FPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (Fd < 0)
        throw EKeyStoreError(Shared::SystemErrorText("Cannot open the key store", FPath));
    struct stat Info {};
    const bool Owned = fstat(Fd, &Info) == 0 && S_ISREG(Info.st_mode) && Info.st_uid == geteuid();
    if (Owned && (Info.st_mode & 077) != 0)
        fchmod(Fd, 0600);
    close(Fd);
    if (!Owned)
        throw EKeyStoreError("The key store " + FPath + " is not a file of this user's own");
    FFile = {Info.st_dev, Info.st_ino};
}

// The log and shared-memory files of a new connection, made by the switch
// to the write-ahead log (none in the rollback-journal mode).
void TSqliteKeyStore::NoteJournalFiles()
{
    for (std::size_t I = 0; I < JournalSuffixes.size(); ++I)
        FJournalFiles[I] = FileIdentityAt(FPath + JournalSuffixes[I]);
}

// After closing a connection whose file was deleted or replaced (SQLite then
// leaves its journal files, whose names may be another process's by now),
// the journal files of this connection, unlinked when their names still name
// them: a store file at the path would otherwise take them for its own.
void TSqliteKeyStore::RemoveOwnJournalFiles() const
{
    for (std::size_t I = 0; I < JournalSuffixes.size(); ++I)
        if (FileIsAt(FJournalFiles[I], FPath + JournalSuffixes[I]))
            unlink((FPath + JournalSuffixes[I]).c_str());
}

// Before each transaction. A store file deleted or replaced while open (the
// user removed it, another program put a copy in its place) would take this
// connection's writes where no other process sees them, and lose them when
// the app ends: the file now at the path is opened instead, made anew when
// missing.
void TSqliteKeyStore::Open()
{
    if (FDb && FileIsAt(FFile, FPath))
        return;
    Close();
    OpenFile();
    const int Result = sqlite3_open_v2(FPath.c_str(), &FDb, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW, nullptr);
    try {
        if (Result != SQLITE_OK)
            Fail("open the file");
        sqlite3_extended_result_codes(FDb, 1);
        sqlite3_busy_timeout(FDb, BusyTimeoutMs);
        PrepareSchema();
        NoteJournalFiles();
        for (std::size_t I = 0; I < StatementCount; ++I)
            if (sqlite3_prepare_v3(FDb, StatementSql[I], -1, SQLITE_PREPARE_PERSISTENT, &FStatements[I], nullptr) !=
                SQLITE_OK)
                Fail("prepare its statements");
    } catch (...) {
        Close();
        throw;
    }
}

// Write-ahead log, so that readers never wait; NORMAL synchronisation, which
// in that mode keeps every committed change across a crash of the process
// (a power loss may take back the last changes, never break the file).
void TSqliteKeyStore::PrepareSchema()
{
    UseWriteAheadLog();
    if (sqlite3_exec(FDb, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr) != SQLITE_OK)
        Fail("set its synchronisation");
    const std::string Sql = std::string("BEGIN IMMEDIATE;") + SchemaSql + "PRAGMA user_version=" +
                            std::to_string(SchemaVersion) + ";COMMIT;";
    sqlite3_stmt* Version = nullptr;
    int Found = 0;
    if (sqlite3_prepare_v2(FDb, "PRAGMA user_version", -1, &Version, nullptr) == SQLITE_OK &&
        sqlite3_step(Version) == SQLITE_ROW)
        Found = sqlite3_column_int(Version, 0);
    sqlite3_finalize(Version);
    if (Found > SchemaVersion)
        throw EKeyStoreError("The key store " + FPath + " was made by a newer version (schema " +
                             std::to_string(Found) + ")");
    if (Found < SchemaVersion && sqlite3_exec(FDb, Sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
        sqlite3_exec(FDb, "ROLLBACK", nullptr, nullptr, nullptr);
        Fail("create its tables");
    }
}

// Switching a new store to the write-ahead log needs the file to itself and
// does not wait through the busy handler: another process opening the store
// at the same moment makes it fail or leaves the old mode. It is tried again
// until the busy timeout; a store already in that mode answers at once.
void TSqliteKeyStore::UseWriteAheadLog()
{
    for (int Waited = 0;; Waited += RetryPauseMs) {
        sqlite3_stmt* Pragma = nullptr;
        int Result = sqlite3_prepare_v2(FDb, "PRAGMA journal_mode=WAL", -1, &Pragma, nullptr);
        if (Result == SQLITE_OK)
            Result = sqlite3_step(Pragma);
        const auto* Mode = Result == SQLITE_ROW ? sqlite3_column_text(Pragma, 0) : nullptr;
        const bool Done = Mode && std::string_view(reinterpret_cast<const char*>(Mode)) == "wal";
        sqlite3_finalize(Pragma);
        if (Done)
            return;
        // A file system without the log's shared memory keeps the rollback
        // journal, which is as safe, only slower.
        if (Result == SQLITE_ROW && Waited >= BusyTimeoutMs)
            return;
        const bool Busy = Result == SQLITE_ROW || (Result & 0xFF) == SQLITE_BUSY || (Result & 0xFF) == SQLITE_LOCKED;
        if (!Busy || Waited >= BusyTimeoutMs)
            Fail("switch to the write-ahead log");
        sqlite3_sleep(RetryPauseMs);
    }
}

void TSqliteKeyStore::Close()
{
    const bool Moved = FDb && !FileIsAt(FFile, FPath);
    for (sqlite3_stmt*& Statement : FStatements) {
        sqlite3_finalize(Statement);
        Statement = nullptr;
    }
    sqlite3_close(FDb);
    FDb = nullptr;
    if (Moved)
        RemoveOwnJournalFiles();
}

void TSqliteKeyStore::Execute(TStatementId Id, const std::string& What)
{
    TStatementUse Use(FStatements[Id]);
    if (Use.Step() != SQLITE_DONE)
        Fail(What);
}

bool TSqliteKeyStore::InTransaction(bool Write, const std::string& What, const TWork& Work)
{
    std::lock_guard Guard(FLock);
    Open();
    Execute(Write ? BeginWrite : BeginRead, What);
    try {
        const bool Done = Work();
        Execute(Done ? Commit : Rollback, What);
        return Done;
    } catch (...) {
        TStatementUse Use(FStatements[Rollback]);
        Use.Step();
        throw;
    }
}

bool TSqliteKeyStore::StepToRow(TStatementUse& Use, const std::string& What)
{
    const int Result = Use.Step();
    if (Result != SQLITE_ROW && Result != SQLITE_DONE)
        Fail(What);
    return Result == SQLITE_ROW;
}

std::optional<sqlite3_int64> TSqliteKeyStore::FindChildKey(sqlite3_int64 Parent, std::string_view FoldedName,
                                                           const std::string& What)
{
    TStatementUse Use(FStatements[SelectChildKey]);
    Use.Bind(1, Parent).Bind(2, FoldedName);
    if (!StepToRow(Use, What))
        return std::nullopt;
    return sqlite3_column_int64(Use.Statement(), 0);
}

std::optional<sqlite3_int64> TSqliteKeyStore::FindKey(const std::vector<std::string_view>& Names,
                                                      const std::string& What)
{
    std::optional<sqlite3_int64> Id = RootKeyId;
    for (auto Name = Names.begin(); Id && Name != Names.end(); ++Name)
        Id = FindChildKey(*Id, KeyStoreFoldedName(*Name), What);
    return Id;
}

sqlite3_int64 TSqliteKeyStore::CreateKey(const std::vector<std::string_view>& Names, const std::string& What)
{
    sqlite3_int64 Id = RootKeyId;
    for (const std::string_view Name : Names) {
        const std::string Folded = KeyStoreFoldedName(Name);
        if (const std::optional<sqlite3_int64> Child = FindChildKey(Id, Folded, What)) {
            Id = *Child;
            continue;
        }
        TStatementUse Insert(FStatements[InsertKey]);
        Insert.Bind(1, Id).Bind(2, Name).Bind(3, Folded);
        if (Insert.Step() != SQLITE_DONE)
            Fail(What);
        Id = sqlite3_last_insert_rowid(FDb);
    }
    return Id;
}

void TSqliteKeyStore::ExecuteOnKey(TStatementId Id, sqlite3_int64 KeyId, const std::string& What)
{
    TStatementUse Use(FStatements[Id]);
    Use.Bind(1, KeyId);
    if (Use.Step() != SQLITE_DONE)
        Fail(What);
}

void TSqliteKeyStore::ExecuteOnValue(TStatementId Id, sqlite3_int64 KeyId, std::string_view Name,
                                     const std::string& What)
{
    TStatementUse Use(FStatements[Id]);
    Use.Bind(1, KeyId).Bind(2, KeyStoreFoldedName(Name));
    if (Use.Step() != SQLITE_DONE)
        Fail(What);
}

bool TSqliteKeyStore::WriteValue(std::string_view Key, std::string_view Name, std::string_view Value)
{
    const auto Names = SplitKeyPath(Key);
    if (!Names)
        return false;
    const std::string What = ValueWhat("write", Key, Name);
    return InTransaction(true, What, [&] {
        const sqlite3_int64 KeyId = CreateKey(*Names, What);
        TStatementUse Use(FStatements[UpsertValue]);
        Use.Bind(1, KeyId).Bind(2, KeyStoreFoldedName(Name)).Bind(3, Name).Bind(4, StringType).Bind(5, Value);
        if (Use.Step() != SQLITE_DONE)
            Fail(What);
        return true;
    });
}

bool TSqliteKeyStore::OnExistingKey(bool Write, std::string_view Key, const std::string& What, const TKeyWork& Work)
{
    const auto Names = SplitKeyPath(Key);
    if (!Names)
        return false;
    return InTransaction(Write, What, [&] {
        const auto KeyId = FindKey(*Names, What);
        return KeyId && Work(*KeyId);
    });
}

std::optional<TSqliteKeyStore::TValueRow> TSqliteKeyStore::FindValue(sqlite3_int64 KeyId, std::string_view Name,
                                                                    const std::string& What)
{
    TStatementUse Use(FStatements[SelectValue]);
    Use.Bind(1, KeyId).Bind(2, KeyStoreFoldedName(Name));
    if (!StepToRow(Use, What))
        return std::nullopt;
    const auto* Data = static_cast<const char*>(sqlite3_column_blob(Use.Statement(), 1));
    return TValueRow{sqlite3_column_int(Use.Statement(), 0),
                     std::string(Data ? Data : "", static_cast<std::size_t>(sqlite3_column_bytes(Use.Statement(), 1)))};
}

std::optional<std::string> TSqliteKeyStore::ReadValue(std::string_view Key, std::string_view Name)
{
    const std::string What = ValueWhat("read", Key, Name);
    std::optional<std::string> Text;
    OnExistingKey(false, Key, What, [&](sqlite3_int64 KeyId) {
        std::optional<TValueRow> Row = FindValue(KeyId, Name, What);
        if (Row && Row->Type != StringType && Row->Type != ExpandableStringType)
            throw EKeyStoreError("The value " + Quoted(Name) + " of the key " + Quoted(Key) +
                                 " is not a string (type " + std::to_string(Row->Type) + ")");
        if (Row)
            Text = std::move(Row->Data);
        return true;
    });
    return Text;
}

bool TSqliteKeyStore::ValueExists(std::string_view Key, std::string_view Name)
{
    const std::string What = ValueWhat("look up", Key, Name);
    return OnExistingKey(false, Key, What,
                         [&](sqlite3_int64 KeyId) { return FindValue(KeyId, Name, What).has_value(); });
}

bool TSqliteKeyStore::DeleteValue(std::string_view Key, std::string_view Name)
{
    const std::string What = ValueWhat("delete", Key, Name);
    return OnExistingKey(true, Key, What, [&](sqlite3_int64 KeyId) {
        ExecuteOnValue(DeleteValueRow, KeyId, Name, What);
        return sqlite3_changes(FDb) > 0;
    });
}

bool TSqliteKeyStore::KeyExists(std::string_view Key)
{
    return OnExistingKey(false, Key, KeyWhat("look up", Key), [](sqlite3_int64) { return true; });
}

// Whether the subtree of KeyId reaches back to the root: only a damaged file
// links a key below to the root's number, and deleting that subtree would take
// every key of the store.
bool TSqliteKeyStore::SubtreeHoldsRoot(sqlite3_int64 KeyId, const std::string& What)
{
    TStatementUse Use(FStatements[SelectSubtreeKey]);
    Use.Bind(1, KeyId).Bind(2, RootKeyId);
    return StepToRow(Use, What);
}

// The whole subtree goes in one transaction: another process sees the key
// either whole or gone, never half deleted. The root is never deleted.
bool TSqliteKeyStore::DeleteKey(std::string_view Key)
{
    const std::string What = KeyWhat("delete", Key);
    return OnExistingKey(true, Key, What, [&](sqlite3_int64 KeyId) {
        if (KeyId == RootKeyId)
            return false;
        if (SubtreeHoldsRoot(KeyId, What))
            FailBecause(What, "the file is damaged (a key below it links back to the root)");
        ExecuteOnKey(DeleteSubtreeValues, KeyId, What);
        ExecuteOnKey(DeleteSubtreeKeys, KeyId, What);
        return true;
    });
}

} // namespace

std::string KeyStoreFoldedName(std::string_view Name)
{
    std::string Folded;
    Folded.reserve(Name.size());
    const char* Next = Name.data();
    const char* const End = Name.data() + Name.size();
    while (Next < End) {
        const gunichar Char = g_utf8_get_char_validated(Next, End - Next);
        if (Char == static_cast<gunichar>(-1) || Char == static_cast<gunichar>(-2)) {
            Folded += g_ascii_toupper(*Next++);
            continue;
        }
        std::array<char, 6> Encoded{};
        const gint Length = g_unichar_to_utf8(g_unichar_toupper(Char), Encoded.data());
        Folded.append(Encoded.data(), static_cast<std::size_t>(Length));
        Next = g_utf8_next_char(Next);
    }
    return Folded;
}

std::unique_ptr<IKeyStore> OpenSqliteKeyStore(std::string FilePath)
{
    return std::make_unique<TSqliteKeyStore>(std::move(FilePath));
}

std::string UserKeyStorePath()
{
    return Shared::XdgBaseFolder("XDG_CONFIG_HOME", ".config") + "/" + std::string(StoreFolderName) + "/" +
           std::string(StoreFileName);
}

std::unique_ptr<IKeyStore> OpenUserKeyStore()
{
    return OpenSqliteKeyStore(UserKeyStorePath());
}

} // namespace Tarnwick::Platform
