// The catalogue on a real PostgreSQL server with several stations: who may
// do what, stock moves that two stations race for, many processes at once,
// a server that goes away and comes back, and change notices.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <set>
#include <thread>

#include "catalog/catalog_fixture.h"
#include "catalog/catalog_window_model.h"
#include "catalog/offline_queue.h"
#include "catalog/pg_db.h"
#include "catalog/pg_notice.h"
#include "catalog/station.h"
#include "core/settings_keys.h"
#include "data/registration_id.h"

namespace qv::test {
namespace {

using catalog::CatalogTarget;
using catalog::ImportCounts;
using catalog::Place;
using catalog::SaveOutcome;

const char* const kRolesScript = QV_SOURCE_DIR "/src/catalog/roles.sql";

std::vector<CellSpec> Cells(int id2, int first, int count, int day = 1, int points = 10) {
  std::vector<CellSpec> out;
  for (int i = 0; i < count; ++i) {
    CellSpec c{1, id2, first + i, day};
    c.capacity = 4000 + i;
    c.points = points;
    out.push_back(c);
  }
  return out;
}

std::vector<uint32_t> Keys(int id2, int first, int count) {
  std::vector<uint32_t> out;
  for (int i = 0; i < count; ++i)
    out.push_back(static_cast<uint32_t>(1000000 + id2 * 1000 + first + i));
  return out;
}

class PgCatalogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QV_REQUIRE_PG();
    db = std::make_unique<PgTestDatabase>();
    std::string why;
    admin = catalog::InitTarget(Target(), &why);
    ASSERT_TRUE(admin) << Cp932ToUtf8(why);
  }
  CatalogTarget Target(const std::string& user = "", const std::string& station = "st1") const {
    return {db->Conninfo(user), true, station, dir.File("queue.sqlite")};
  }
  std::unique_ptr<catalog::Catalog> Open(const CatalogTarget& t) {
    std::string why;
    auto cat = catalog::OpenTarget(t, &why);
    EXPECT_TRUE(cat) << Cp932ToUtf8(why);
    return cat;
  }
  ImportCounts Import(catalog::Catalog& cat, const std::string& name,
                      const std::vector<CellSpec>& cells) {
    ImportCounts counts;
    EXPECT_TRUE(cat.ImportBytes(FileOf(cells), dir.File(name), "st1", {}, counts))
        << Cp932ToUtf8(cat.LastMessage());
    return counts;
  }
  std::string Value(const std::string& sql) { return PgValue(db->Conninfo(), sql); }

  TempDir dir;
  std::unique_ptr<PgTestDatabase> db;
  std::unique_ptr<catalog::Catalog> admin;
};

TEST_F(PgCatalogTest, AStationRoleAddsAndMovesButNeverDeletesOrRewritesMeasurements) {
  Import(*admin, "a.qd1", Cells(1, 1, 3));
  const std::string station = db->OwnRole("station"), boss = db->OwnRole("admin");
  ASSERT_EQ(
      PgRunScript(db->Conninfo(), kRolesScript, {"station_role=" + station, "admin_role=" + boss}),
      "");
  // Run again (after an upgrade): the same rights.
  ASSERT_EQ(
      PgRunScript(db->Conninfo(), kRolesScript, {"station_role=" + station, "admin_role=" + boss}),
      "");
  const std::string st1 = db->MakeLoginRole("st1", {station});
  const std::string lab = db->MakeLoginRole("lab", {boss});

  // What a station does: register, re-register with a changed remark, build
  // a pack.
  auto cat = Open(Target(st1));
  ASSERT_TRUE(cat);
  EXPECT_EQ(Import(*cat, "b.qd1", Cells(2, 1, 2)).added, 2);
  std::vector<CellSpec> changed = Cells(1, 1, 3);
  changed[0].remark = "再測定";
  EXPECT_EQ(Import(*cat, "a.qd1", changed).updated, 1);
  EXPECT_TRUE(cat->MoveCells(Keys(1, 1, 2), {Place::kPack, "P1"}))
      << Cp932ToUtf8(cat->LastMessage());

  // What it may not.
  const std::string as = db->Conninfo(st1);
  for (const char* sql :
       {"DELETE FROM records", "DELETE FROM record_bytes", "DELETE FROM cells", "DELETE FROM moves",
        "DELETE FROM sources", "TRUNCATE records CASCADE",
        "UPDATE records SET capacity = capacity + 1", "UPDATE records SET date_time = 'x'",
        "UPDATE record_bytes SET points = ''::bytea", "UPDATE cells SET id_text = 'x'",
        "UPDATE moves SET to_place = 'stock'", "UPDATE catalog_meta SET value = '9'",
        "DROP TABLE records CASCADE", "ALTER TABLE records ADD COLUMN x int",
        "CREATE TABLE other (x int)"}) {
    const std::string err = PgRun(as, sql);
    EXPECT_TRUE(err.find("permission denied") != std::string::npos ||
                err.find("must be owner") != std::string::npos)
        << sql << ": " << err;
  }
  EXPECT_EQ(Value("SELECT count(*) FROM records"), "5");
  EXPECT_EQ(Value("SELECT count(*) FROM moves"), "2");
  EXPECT_EQ(Value("SELECT count(*) FROM records WHERE capacity >= 4000"), "5");
  // The admin group may correct and delete.
  EXPECT_EQ(PgRun(db->Conninfo(lab), "UPDATE records SET capacity = 1 WHERE remark = '再測定'"),
            "");
  EXPECT_EQ(PgRun(db->Conninfo(lab), "DELETE FROM moves"), "");
}

TEST_F(PgCatalogTest, TwoStationsAssigningTheSameCellOneWinsAndTheOtherChangesNothing) {
  constexpr int kRounds = 8;
  Import(*admin, "a.qd1", Cells(1, 1, 5 * kRounds));
  auto a = Open(Target("", "st-a")), b = Open(Target("", "st-b"));
  ASSERT_TRUE(a && b);
  for (int round = 0; round < kRounds; ++round) {
    // Cells 1-3 and 3-5 of the round's five: cell 3 is wanted by both.
    const int first = 1 + 5 * round;
    const std::vector<uint32_t> wantA = Keys(1, first, 3), wantB = Keys(1, first + 2, 3);
    std::atomic<int> ready{0};
    bool okA = false, okB = false;
    auto race = [&](catalog::Catalog& cat, const std::vector<uint32_t>& keys,
                    const std::string& pack, bool& ok) {
      ++ready;
      while (ready < 2)
        std::this_thread::yield();
      ok = cat.MoveCells(keys, {Place::kPack, pack});
    };
    std::thread ta(race, std::ref(*a), wantA, "A" + std::to_string(round), std::ref(okA));
    std::thread tb(race, std::ref(*b), wantB, "B" + std::to_string(round), std::ref(okB));
    ta.join();
    tb.join();
    ASSERT_NE(okA, okB) << "round " << round << ": exactly one wins";
    catalog::Catalog& loser = okA ? *b : *a;
    const std::string taken = RegistrationId{1, 1, first + 2}.Text();
    EXPECT_EQ(Cp932ToUtf8(loser.LastMessage()), std::string("セル ") + taken + " はすでにパック「" +
                                                    (okA ? "A" : "B") + std::to_string(round) +
                                                    "」に組まれています。");
    // The loser's other two cells stayed in stock, without a move.
    for (uint32_t key : okA ? std::vector<uint32_t>{wantB[1], wantB[2]}
                            : std::vector<uint32_t>{wantA[0], wantA[1]}) {
      EXPECT_EQ(admin->Cell(key)->place, Place{});
      EXPECT_TRUE(admin->Moves(key).empty());
    }
  }
  EXPECT_EQ(Value("SELECT count(*) FROM cells WHERE state = 'pack'"), std::to_string(3 * kRounds));
}

// Four station processes at once, each importing its own files and one file
// all of them import, 10,000 records in all, then each trying to put cells
// of one shared pool into packs of its own.
TEST_F(PgCatalogTest, FourProcessesAtOnceLoseNothingDoubleNothingAndPutNoCellInTwoPacks) {
  constexpr int kProcesses = 4, kFiles = 5, kPerFile = 400, kShared = 500;
  constexpr int kPool = 60;  // cells of the shared file the stations race for
  admin.reset();
  std::vector<pid_t> children;
  std::vector<int> pipes;
  for (int p = 0; p < kProcesses; ++p) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::close(fds[0]);
      std::string why;
      auto cat = catalog::OpenTarget(Target("", "station-" + std::to_string(p)), &why);
      if (!cat) _exit(10);
      ImportCounts counts;
      for (int f = 0; f <= kFiles; ++f) {
        // File kFiles is the shared one; every station imports it.
        const auto cells =
            f == kFiles ? Cells(999, 1, kShared) : Cells(10 + p * 10 + f, 1, kPerFile);
        if (!cat->ImportBytes(FileOf(cells), "f.qd1", "station", {}, counts)) _exit(11);
      }
      int moved = 0;
      for (int k = 0; k < kPool / 6 * 2; ++k) {
        // Overlapping packs of six from the pool, in a station's own order.
        std::vector<uint32_t> keys;
        for (int i = 0; i < 6; ++i)
          keys.push_back(Keys(999, 1 + (k * 3 + i + p * 7) % kPool, 1)[0]);
        if (cat->MoveCells(keys, {Place::kPack, "P" + std::to_string(p) + "-" + std::to_string(k)}))
          moved += 6;
      }
      const std::string report = std::to_string(moved);
      if (::write(fds[1], report.data(), report.size()) < 0) _exit(12);
      _exit(0);
    }
    ::close(fds[1]);
    children.push_back(pid);
    pipes.push_back(fds[0]);
  }
  int movedInAll = 0;
  for (int p = 0; p < kProcesses; ++p) {
    int status = 0;
    ::waitpid(children[p], &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "station " << p << ": " << status;
    char buf[32] = {};
    if (::read(pipes[p], buf, sizeof buf - 1) > 0) movedInAll += std::atoi(buf);
    ::close(pipes[p]);
  }
  EXPECT_EQ(kProcesses * (kFiles * kPerFile + kShared), 10000);
  EXPECT_EQ(Value("SELECT count(*) FROM records"),
            std::to_string(kProcesses * kFiles * kPerFile + kShared));
  EXPECT_EQ(Value("SELECT count(*) FROM record_bytes"), Value("SELECT count(*) FROM records"));
  EXPECT_EQ(Value("SELECT count(*) FROM (SELECT DISTINCT cell_key, date_time FROM records) d"),
            Value("SELECT count(*) FROM records"));
  EXPECT_EQ(Value("SELECT count(*) FROM cells WHERE tests <> 1"), "0");
  // Every cell a station was told it moved is in its pack, once, with one move.
  EXPECT_GT(movedInAll, 0);
  EXPECT_EQ(Value("SELECT count(*) FROM cells WHERE state = 'pack'"), std::to_string(movedInAll));
  EXPECT_EQ(Value("SELECT count(*) FROM moves"), std::to_string(movedInAll));
  EXPECT_EQ(Value("SELECT count(*) FROM (SELECT cell_key FROM moves GROUP BY cell_key "
                  "HAVING count(*) > 1) d"),
            "0");
  // Whole packs only: every pack holds six cells.
  EXPECT_EQ(Value("SELECT count(*) FROM (SELECT pack FROM cells WHERE state = 'pack' "
                  "GROUP BY pack HAVING count(*) <> 6) d"),
            "0");
}

TEST_F(PgCatalogTest, ListenersHearAnotherStationsRecordsWithinTwoSeconds) {
  catalog::DbError e;
  auto listener = catalog::ChangeListener::Open(db->Conninfo(), &e);
  ASSERT_TRUE(listener) << e.text;
  EXPECT_GE(listener->Socket(), 0);
  EXPECT_FALSE(listener->Wait(100));
  auto other = Open(Target("", "st-2"));
  Import(*other, "a.qd1", Cells(1, 1, 2));
  EXPECT_TRUE(listener->Wait(2000));
  EXPECT_FALSE(listener->Poll()) << "one import, one notice";
  using Keyset = std::set<uint32_t>;
  auto taken = listener->TakeChanges();
  EXPECT_FALSE(taken.all);
  EXPECT_EQ(taken.cells, Keyset({1001001, 1001002})) << "the notice names the cells";
  EXPECT_FALSE(listener->TakeChanges().Any());
  // A stock move is news too; an import that changed nothing is not.
  ASSERT_TRUE(other->MoveCells(Keys(1, 1, 1), {Place::kRetired, {}}));
  EXPECT_TRUE(listener->Wait(2000));
  EXPECT_EQ(listener->TakeChanges().cells, Keyset({1001001}));
  // More cells than one notice can name: "any".
  std::vector<CellSpec> many = Cells(5, 1, 999, 1, 2);
  for (const CellSpec& c : Cells(6, 1, 100, 1, 2))
    many.push_back(c);
  Import(*other, "many.qd1", many);
  EXPECT_TRUE(listener->Wait(2000));
  taken = listener->TakeChanges();
  EXPECT_TRUE(taken.all && taken.cells.empty()) << taken.cells.size();
}

TEST(ChangeNotice, NamesTheCellsOfAListAndAnyCellOtherwise) {
  using Keyset = std::set<uint32_t>;
  const struct {
    const char* payload;
    bool all;
    Keyset cells;
  } cases[] = {
      {"1001001", false, {1001001}},
      {"1001001,999999999,1001001,0", false, {0, 1001001, 999999999}},
      {"*", true, {}},
      {"records", true, {}},  // the notices of an older catalog init
      {"", true, {}},
      {"1,,2", true, {}},
      {"1,2,", true, {}},
      {"1000000000", true, {}},
      {"-1", true, {}},
      {"12 ", true, {}},
  };
  for (const auto& c : cases) {
    catalog::CatalogChanges into;
    into.cells = {7};
    catalog::AddChangeNotice(c.payload, into);
    Keyset want = c.cells;
    if (!c.all) want.insert(7);  // added to what was there; "any" needs no list
    EXPECT_EQ(into.cells, want) << c.payload;
    EXPECT_EQ(into.all, c.all) << c.payload;
  }
  catalog::CatalogChanges all{true, {}};
  catalog::AddChangeNotice("5", all);
  EXPECT_TRUE(all.all && all.cells.empty()) << "any stays any";
}

TEST_F(PgCatalogTest, AWindowReadsOnlyTheCellsAnotherStationChanged) {
  Import(*admin, "a.qd1", Cells(2, 1, 3));
  FakeUi ui;
  auto model = catalog::CatalogWindowModel::Open(Target(), {}, ui);
  ASSERT_TRUE(model);
  ASSERT_GE(model->ChangeSocket(), 0);
  ASSERT_TRUE(model->Search(ui, "capacity < 4002"));
  model->Select({1});
  const size_t reads = model->ListReads();
  auto ids = [&] {
    std::string out;
    for (const auto& c : model->Cells())
      out += c.idText + (c.place.kind == Place::kStock ? " " : "* ");
    return out;
  };
  EXPECT_EQ(ids(), "001-002-001 001-002-002 ");
  // Another station adds a cell the filter finds and one it does not, and
  // retires one shown.
  auto other = Open(Target("", "st-2"));
  std::vector<CellSpec> add = Cells(1, 1, 2);
  add[1].capacity = 5000;
  Import(*other, "b.qd1", add);
  ASSERT_TRUE(other->MoveCells(Keys(2, 2, 1), {Place::kRetired, {}}));
  // What the window's event loop does: wait for the socket, apply (at most 2 s).
  auto settle = [&](const std::string& want) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (ids() != want && std::chrono::steady_clock::now() < end) {
      pollfd p{model->ChangeSocket(), POLLIN, 0};
      ::poll(&p, 1, 100);
      model->ApplyChanges(ui);
    }
    return ids();
  };
  EXPECT_EQ(settle("001-001-001 001-002-001 001-002-002* "),
            "001-001-001 001-002-001 001-002-002* ");
  EXPECT_EQ(model->ListReads(), reads) << "the whole list was not read again";
  EXPECT_EQ(model->Selected(), std::vector<size_t>{2}) << "the selected cell stays selected";
  // A cell that no longer matches the filter leaves the list.
  std::vector<CellSpec> retest = Cells(2, 1, 1, 2);
  retest[0].capacity = 4500;
  Import(*other, "c.qd1", retest);
  EXPECT_EQ(settle("001-001-001 001-002-002* "), "001-001-001 001-002-002* ");
  EXPECT_EQ(model->Selected(), std::vector<size_t>{1});
  EXPECT_EQ(model->ListReads(), reads);
  EXPECT_TRUE(ui.messages.empty());
}

TEST_F(PgCatalogTest, AStationTellsWhatIsMissingOnTheServer) {
  PgTestDatabase empty;
  std::string why;
  EXPECT_FALSE(catalog::OpenTarget({empty.Conninfo(), true, "st1", dir.File("q")}, &why));
  EXPECT_NE(Cp932ToUtf8(why).find(
                "にはまだカタログがありません。quorvex-cli catalog init で作ってください。"),
            std::string::npos)
      << Cp932ToUtf8(why);
  EXPECT_FALSE(catalog::OpenTarget({"postgresql://u:secret@localhost/q", true, "st1", ""}, &why));
  EXPECT_EQ(Cp932ToUtf8(why),
            "カタログの接続文字列にパスワードは書けません。パスワードは ~/.pgpass か"
            "サービスファイルに置いてください。");
}

// Records of a data file as the window holds them when it saves.
std::vector<const CMeasureData*> Saved(const std::vector<std::unique_ptr<CMeasureData>>& held) {
  std::vector<const CMeasureData*> out;
  for (const auto& r : held)
    out.push_back(r.get());
  return out;
}

std::vector<std::unique_ptr<CMeasureData>> Held(const std::vector<CellSpec>& cells) {
  std::vector<std::unique_ptr<CMeasureData>> out;
  for (const CellSpec& c : cells)
    out.push_back(CellRecord(c));
  return out;
}

TEST(PgStation, AServerStoppedMidImportGetsEveryQueuedRecordOnceWhenItIsBack) {
  QV_REQUIRE_PG();
  PgPrivateServer server;
  TempDir dir;
  const CatalogTarget t{server.Conninfo(), true, "station-7", dir.File("queue.sqlite")};
  std::string why;
  ASSERT_TRUE(catalog::InitTarget(t, &why)) << Cp932ToUtf8(why);
  // Files saved one after the other while the server stops in the middle.
  constexpr int kFiles = 40, kPerFile = 50;
  std::atomic<int> saved{0};
  std::thread stopper([&] {
    while (saved < 5)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    server.Down();
  });
  int stored = 0, queued = 0;
  for (int f = 0; f < kFiles; ++f) {
    const auto held = Held(Cells(100 + f, 1, kPerFile));
    const auto start = std::chrono::steady_clock::now();
    const SaveOutcome out =
        catalog::CatalogSavedRecords(t, Saved(held), dir.File(std::to_string(f) + ".qd1"), {});
    const double took =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_NE(out.kind, SaveOutcome::kFailed) << Cp932ToUtf8(out.message);
    (out.kind == SaveOutcome::kStored ? stored : queued)++;
    EXPECT_LT(took, catalog::kConnectTimeoutSeconds + 1.0);
    ++saved;
  }
  stopper.join();
  EXPECT_GE(stored, 5);
  EXPECT_GT(queued, 0);
  // The same file saved again meanwhile with a changed remark: the later one wins.
  auto again = Held(Cells(100 + kFiles - 1, 1, kPerFile));
  again[0]->remark = Sj("後で保存");
  ASSERT_EQ(catalog::CatalogSavedRecords(t, Saved(again), dir.File("again.qd1"), {}).kind,
            SaveOutcome::kQueued);
  EXPECT_EQ(catalog::WaitingCount(t), queued + 1);
  const catalog::SyncOutcome offline = catalog::Sync(t);
  EXPECT_FALSE(offline.reached);
  EXPECT_EQ(offline.waiting, queued + 1);

  server.Up();
  const catalog::SyncOutcome back = catalog::Sync(t);
  EXPECT_TRUE(back.reached) << Cp932ToUtf8(back.message);
  EXPECT_EQ(back.sent, queued + 1);
  EXPECT_EQ(back.waiting, 0);
  EXPECT_EQ(catalog::WaitingCount(t), 0);
  EXPECT_EQ(PgValue(server.Conninfo(), "SELECT count(*) FROM records"),
            std::to_string(kFiles * kPerFile));
  EXPECT_EQ(PgValue(server.Conninfo(), "SELECT count(DISTINCT (cell_key, date_time)) FROM records"),
            std::to_string(kFiles * kPerFile));
  EXPECT_EQ(PgValue(server.Conninfo(), "SELECT count(*) FROM records WHERE remark = '後で保存'"),
            "1");
  EXPECT_EQ(PgValue(server.Conninfo(), "SELECT count(*) FROM sources WHERE station <> 'station-7'"),
            "0");
  // Nothing left to send: a sync sends nothing.
  EXPECT_EQ(catalog::Sync(t).sent, 0);
}

TEST(CatalogTarget, ComesFromTheOptionTheCatalogKeyOrTheWorkingFolder) {
  TempDir dir;
  CSettingsStore settings(dir.path(), "Dis.ini");
  const struct {
    const char* key;
    const char* option;
    std::string location;
    bool server;
  } cases[] = {
      {"", "", dir.path() + "/quorvex-catalog.sqlite", false},
      {"sub/c.sqlite", "", dir.path() + "/sub/c.sqlite", false},
      {"postgresql://lab-server/quorvex", "", "postgresql://lab-server/quorvex", true},
      {"service=quorvex", "", "service=quorvex", true},
      {"service=quorvex", "other.sqlite", "other.sqlite", false},
      {"c.sqlite", "host=lab dbname=q", "host=lab dbname=q", true},
  };
  for (const auto& c : cases) {
    settings.SetValue(keys::kCatalog, c.key);
    const CatalogTarget t = catalog::TargetOf(settings, c.option);
    EXPECT_EQ(t.location, c.location) << c.key << " / " << c.option;
    EXPECT_EQ(t.server, c.server) << c.key << " / " << c.option;
    EXPECT_EQ(t.queuePath, dir.path() + "/quorvex-catalog-queue.sqlite");
  }
  EXPECT_EQ(catalog::TargetOf(settings).station, catalog::HostStation());
  settings.SetValue(keys::kCatalogStation, Sj("第2ステーション"));
  EXPECT_EQ(catalog::TargetOf(settings).station, "第2ステーション");
}

}  // namespace
}  // namespace qv::test
