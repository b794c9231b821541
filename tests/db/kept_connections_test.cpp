// The store keeps its connections open: set up once, shared by operations that
// follow one another, never holding anything between operations, opened again
// when the file changes under them or an operation fails.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "db/connection.h"
#include "db/support/sqlite_inspect.h"
#include "db/support/store_fixture.h"

namespace ventalora::db {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> names(const std::vector<Person>& persons) {
  std::vector<std::string> out;
  for (const auto& p : persons) out.push_back(p.name);
  return out;
}

class KeptConnections : public testing::StoreTest {
 protected:
  void TearDown() override { close_idle_connections(); }

  // Marks the connection the next operation gets: a TEMP table lives only as
  // long as its connection.
  void mark_connection() {
    auto made = with_pooled_connection(path, [](Connection& c) { c.db().exec("CREATE TEMP TABLE probe (x)"); });
    ASSERT_TRUE(made) << made.error();
  }
  bool same_connection_as_marked() {
    auto found = with_pooled_connection(path, [](Connection& c) {
      return c.db().execAndGet("SELECT count(*) FROM temp.sqlite_master WHERE name = 'probe'").getInt() == 1;
    });
    return found.value_or(false);
  }

  // The sqlite3 tool on the file (a second process), without a busy time-out:
  // any lock the store held would fail it at once. Its output, or the error.
  static std::string tool(const std::string& file, const std::string& sql) {
    const std::string cmd = "sqlite3 '" + file + "' \"" + sql + "\" 2>&1";
    std::FILE* pipe = popen(cmd.c_str(), "r");
    if (!pipe) return "popen failed";
    std::string out;
    std::array<char, 256> buffer{};
    while (std::fgets(buffer.data(), buffer.size(), pipe)) out += buffer.data();
    const int status = pclose(pipe);
    if (status != 0) out = "exit " + std::to_string(status) + ": " + out;
    if (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
  }
};

TEST_F(KeptConnections, TheKeptConnectionHasTheStoreSettings) {
  struct Setting {
    const char* pragma;
    std::string value;
  };
  for (const auto& [pragma, value] : std::vector<Setting>{{"PRAGMA foreign_keys", "1"},
                                                          {"PRAGMA busy_timeout", "5000"},
                                                          {"PRAGMA synchronous", "2"},  // FULL
                                                          {"PRAGMA journal_mode", "wal"}}) {
    auto read = with_pooled_connection(path, [&](Connection& c) { return c.db().execAndGet(pragma).getString(); });
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(*read, value) << pragma;
  }
}

TEST_F(KeptConnections, OperationsOneAfterAnotherShareOneConnectionWhicheverThreadRunsThem) {
  mark_connection();
  const Person ada = add_person("Ada");
  ok(Store{path}.set_active_person(ada.id));
  ok(Store{path}.insert_reading({.session_id = add_session(ada.id).id, .second = 1}));
  EXPECT_TRUE(same_connection_as_marked());

  bool other_thread_shares = false;
  std::thread([&] {
    ok(Store{path}.create_person({.name = "Bo"}));
    other_thread_shares = same_connection_as_marked();
  }).join();
  EXPECT_TRUE(other_thread_shares);
  EXPECT_EQ(names(ok(store.list_persons())), (std::vector<std::string>{"Ada", "Bo"}));
  EXPECT_EQ(idle_connection_count(), 1u);
}

TEST_F(KeptConnections, OperationsAtTheSameTimeHaveConnectionsOfTheirOwnAllClosedAtTheEnd) {
  mark_connection();
  auto outer = with_pooled_connection(path, [&](Connection&) {
    bool shares = true;
    std::thread([&] {
      ok(Store{path}.create_person({.name = "Ada"}));
      shares = same_connection_as_marked();
    }).join();
    return shares;
  });
  ASSERT_TRUE(outer) << outer.error();
  EXPECT_FALSE(*outer);
  EXPECT_TRUE(same_connection_as_marked());  // the one used last comes first
  EXPECT_EQ(idle_connection_count(), 2u);

  const std::string wal = path + "-wal";
  EXPECT_TRUE(fs::exists(wal));  // open: the write-ahead log is in use
  close_idle_connections();
  EXPECT_EQ(idle_connection_count(), 0u);
  // SQLite removes the log when the last connection to the file closes.
  EXPECT_FALSE(fs::exists(wal));
  EXPECT_EQ(count("persons"), 1);
  EXPECT_FALSE(same_connection_as_marked());
}

TEST_F(KeptConnections, AnotherProcessReadsAndWritesBetweenOperations) {
  if (std::system("sqlite3 -version > /dev/null 2>&1") != 0) GTEST_SKIP() << "the sqlite3 tool is not installed";
  const Person ada = add_person("Ada");
  ok(store.set_active_person(ada.id));
  EXPECT_EQ(tool(path, "SELECT name FROM persons WHERE is_active = 1;"), "Ada");

  // The store's connection is open but holds no lock and no snapshot.
  ASSERT_TRUE(ok(store.get_active_person()).has_value());
  EXPECT_EQ(tool(path, "BEGIN IMMEDIATE; INSERT INTO app_state (key, value) VALUES ('k', 'from the tool'); COMMIT;"),
            "");
  EXPECT_EQ(tool(path, "PRAGMA wal_checkpoint(TRUNCATE);"), "0|0|0");

  EXPECT_EQ(ok(store.get_app_state("k")), "from the tool");
  ok(store.set_app_state("k", "from the store"));
  EXPECT_EQ(tool(path, "SELECT value FROM app_state WHERE key = 'k';"), "from the store");
  EXPECT_EQ(tool(path, "DELETE FROM app_state; PRAGMA wal_checkpoint(TRUNCATE);"), "0|0|0");
  EXPECT_EQ(ok(store.get_app_state("k")), std::nullopt);
}

TEST_F(KeptConnections, AnotherConnectionInThisProcessSeesEachOperationDone) {
  auto other = testing::raw_connection(path);
  const Person ada = add_person("Ada");
  EXPECT_EQ(testing::rows(other, "SELECT name FROM persons"), (std::vector<std::string>{"Ada"}));
  other.exec("UPDATE persons SET name = 'Ada L.'");
  EXPECT_EQ(ok(store.get_person(ada.id))->name, "Ada L.");
}

// What the file at the path turns into while the store has its connection open,
// and what the store answers next: the error a connection opened for the call
// gives, or the persons of the file that is there now.
struct FileChange {
  const char* name;
  std::function<void(const std::string& path)> change;
  std::string error;                       // empty: the call succeeds
  std::vector<std::string> persons = {};   // then: the persons it lists
};

void PrintTo(const FileChange& change, std::ostream* os) { *os << change.name; }

class ChangedFile : public KeptConnections, public ::testing::WithParamInterface<FileChange> {};

void remove_database(const std::string& path) {
  for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(path + suffix);
}

TEST_P(ChangedFile, TheStoreAnswersForTheFileThatIsThereNow) {
  add_person("Ada");
  mark_connection();
  GetParam().change(path);
  auto listed = store.list_persons();
  if (GetParam().error.empty()) {
    ASSERT_TRUE(listed) << listed.error();
    EXPECT_EQ(names(*listed), GetParam().persons);
  } else {
    ASSERT_FALSE(listed);
    EXPECT_EQ(listed.error(), GetParam().error);
  }
  EXPECT_FALSE(same_connection_as_marked());
}

INSTANTIATE_TEST_SUITE_P(
    Changes, ChangedFile,
    ::testing::Values(
        FileChange{"Removed", remove_database, "no such table: persons"},
        FileChange{"FolderRemoved", [](const std::string& p) { fs::remove_all(fs::path(p).parent_path()); },
                   "unable to open database file"},
        FileChange{"FolderInItsPlace",
                   [](const std::string& p) {
                     remove_database(p);
                     fs::create_directory(p);
                   },
                   "unable to open database file"},
        FileChange{"ReplacedByAnotherDatabase",
                   [](const std::string& p) {
                     // Written on connections that are closed again, so the
                     // other file holds everything (no log beside it).
                     const std::string other = p + ".other";
                     ASSERT_TRUE(Store::open(other));
                     testing::raw_connection(other).exec("INSERT INTO persons (id, name) VALUES ('b', 'Bo')");
                     remove_database(p);
                     fs::rename(other, p);
                   },
                   "", {"Bo"}},
        FileChange{"FolderMadeAgainWithANewDatabase",
                   [](const std::string& p) {
                     fs::remove_all(fs::path(p).parent_path());
                     fs::create_directory(fs::path(p).parent_path());
                     ASSERT_TRUE(Store::open(p));
                   },
                   "", {}}),
    [](const auto& info) { return std::string(info.param.name); });

// Makes the file read-only for this process, root included (root ignores the
// mode, not the immutable flag); undone when it goes away.
class ReadOnly {
 public:
  explicit ReadOnly(const std::string& file) : file_(file) {
    if (geteuid() != 0) {
      done_ = ::chmod(file_.c_str(), 0444) == 0;
      return;
    }
    done_ = set_immutable(true);
  }
  ~ReadOnly() { undo(); }
  bool done() const { return done_; }
  void undo() {
    if (!done_) return;
    if (geteuid() != 0) ::chmod(file_.c_str(), 0644);
    else set_immutable(false);
    done_ = false;
  }

 private:
  bool set_immutable(bool on) {
    const int fd = ::open(file_.c_str(), O_RDONLY);
    if (fd < 0) return false;
    int flags = 0;
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    ok = ok && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    ::close(fd);
    return ok;
  }
  std::string file_;
  bool done_ = false;
};

TEST_F(KeptConnections, AFileMadeReadOnlyRefusesWritesAsOnAFreshConnection) {
  add_person("Ada");
  ReadOnly read_only(path);
  if (!read_only.done()) GTEST_SKIP() << "this file system cannot make the file read-only for this user";

  auto refused = store.create_person({.name = "Bo"});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "attempt to write a readonly database");
  EXPECT_EQ(names(ok(store.list_persons())), (std::vector<std::string>{"Ada"}));

  read_only.undo();
  ok(store.create_person({.name = "Bo"}));
  EXPECT_EQ(names(ok(store.list_persons())), (std::vector<std::string>{"Ada", "Bo"}));
}

TEST_F(KeptConnections, AFailedOperationClosesItsConnectionAndTheNextOneWorks) {
  mark_connection();
  auto refused = store.insert_reading({.session_id = "no such session", .second = 1});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "FOREIGN KEY constraint failed");
  EXPECT_FALSE(same_connection_as_marked());
  const Person ada = add_person("Ada");
  ok(store.insert_reading({.session_id = add_session(ada.id).id, .second = 1}));
  EXPECT_EQ(count("session_readings"), 1);
}

TEST_F(KeptConnections, AnOperationInsideAnotherOnTheSameFileUsesAConnectionOfItsOwn) {
  mark_connection();
  auto outer = with_pooled_connection(path, [&](Connection& c) -> Result<int> {
    // The inner failure closes the inner connection, not the one in use here.
    if (store.insert_reading({.session_id = "no such session", .second = 1})) return std::unexpected("inserted");
    if (!store.create_person({.name = "Ada"})) return std::unexpected("not created");
    return c.db().execAndGet("SELECT count(*) FROM probe").getInt();
  });
  ASSERT_TRUE(outer) << outer.error();
  EXPECT_EQ(*outer, 0);
  EXPECT_TRUE(same_connection_as_marked());
  EXPECT_EQ(count("persons"), 1);
}

TEST_F(KeptConnections, ConnectionsAreKeptForAFewFilesAtMost) {
  std::vector<std::unique_ptr<ventalora::testing::TempDir>> dirs;
  for (int i = 0; i < 8; ++i) {
    dirs.push_back(std::make_unique<ventalora::testing::TempDir>());
    const std::string file = dirs.back()->file("ventalora.db");
    ASSERT_TRUE(Store::open(file));
    ok(Store{file}.create_person({.name = "P" + std::to_string(i)}));
    EXPECT_EQ(names(ok(Store{file}.list_persons())), (std::vector<std::string>{"P" + std::to_string(i)}));
  }
  EXPECT_LE(idle_connection_count(), 4u);
}

}  // namespace
}  // namespace ventalora::db
