// quorvex-cli catalog on a PostgreSQL server, run as a program: init, a
// station's name from Dis.ini, status and sync of the offline queue, the
// output checked byte for byte.
#include "catalog/catalog_fixture.h"
#include "catalog/offline_queue.h"
#include "catalog/pg_db.h"
#include "core/settings_keys.h"

namespace qv::test {
namespace {

TEST(PgCli, InitImportStatusAndSyncOnTheServerWithTheStationOfDisIni) {
  QV_REQUIRE_PG();
  PgTestDatabase db;
  TempDir dir;
  const std::string location = db.Conninfo();
  const std::string shown = catalog::DescribeServer(location);
  {
    CSettingsStore settings(dir.path(), "Dis.ini");
    settings.SetValue(keys::kCatalog, location);
    settings.SetValue(keys::kCatalogStation, Sj("第7ステーション"));
  }
  auto cli = [&](std::vector<std::string> args) {
    args.insert(args.begin(), "catalog");
    return RunProgram("quorvex-cli", args, dir.path());
  };
  ProgramOutcome r = cli({"search"});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_EQ(r.err,
            "カタログのサーバー " + shown +
                " にはまだカタログがありません。quorvex-cli catalog init で作ってください。\n");
  r = cli({"init"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "カタログ: サーバー " + shown + "（スキーマ 1）\n");

  WriteFile(dir.File("a.qd1"), FileOf({{1, 1, 1}, {1, 1, 2}}));
  r = cli({"import", "a.qd1"});
  EXPECT_EQ(r.out, "新規 2 件、更新 0 件、変更なし 0 件、読み込めないファイル 0 件\n") << r.err;
  EXPECT_EQ(PgValue(location, "SELECT DISTINCT station FROM sources"), "第7ステーション");

  // A file saved while the server was away waits in the queue.
  {
    catalog::DbError e;
    auto q = catalog::OfflineQueue::Open(catalog::QueuePath(dir.path()), &e);
    ASSERT_TRUE(q) << e.text;
    ASSERT_TRUE(q->Add({0,
                        location,
                        dir.File("b.qd1"),
                        "第7ステーション",
                        "2026-12-09T10:00:00Z",
                        {},
                        FileOf({{1, 1, 2}, {1, 1, 3}})}));
  }
  r = cli({"status"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "カタログ: サーバー " + shown +
                       "\nステーション: 第7ステーション\n送信待ち: 1 ファイル\n接続: できます\n");
  r = cli({"sync"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out,
            "送信: 1 ファイル（新規 1 件、更新 0 件、変更なし 1 件）\n送信待ち: 0 ファイル\n");
  EXPECT_EQ(PgValue(location, "SELECT count(*) FROM records"), "3");

  // --catalog after the sub-command names another catalogue, here a file.
  r = cli({"status", "--catalog", "other.sqlite"});
  EXPECT_EQ(r.out, "カタログ: ファイル other.sqlite\nステーション: 第7ステーション\n");
  r = cli({"sync", "--catalog", "postgresql://u:secret@lab/q"});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_EQ(r.err,
            "カタログの接続文字列にパスワードは書けません。パスワードは ~/.pgpass か"
            "サービスファイルに置いてください。\n");
}

}  // namespace
}  // namespace qv::test
