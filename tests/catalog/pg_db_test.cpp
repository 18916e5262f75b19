// The PostgreSQL engine against a real server: values go in and come back
// exactly, failures have their kind, writers take turns, and an unanswering
// server is given up after the connect time-out.
#include "catalog/pg_db.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <future>
#include <limits>

#include "catalog/dialect.h"
#include "support/pg_test_db.h"

namespace qv::catalog {
namespace {

using qv::test::PgTestDatabase;

TEST(PgDb, NumbersParametersOutsideQuotesAndComments) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"SELECT ?", "SELECT $1"},
      {"INSERT INTO t VALUES (?, ?, ?)", "INSERT INTO t VALUES ($1, $2, $3)"},
      {"SELECT '?', ? FROM t WHERE a = '' || ?", "SELECT '?', $1 FROM t WHERE a = '' || $2"},
      {"SELECT 'it''s ?', ?", "SELECT 'it''s ?', $1"},
      {"SELECT \"odd?name\" FROM t WHERE x = ?", "SELECT \"odd?name\" FROM t WHERE x = $1"},
      {"SELECT ? -- really?\n, ?", "SELECT $1 -- really?\n, $2"},
      {"SELECT 'unclosed ?", "SELECT 'unclosed ?"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(NumberedParameters(c.in), c.out) << c.in;
}

TEST(PgDb, TellsServerLocationsFromFiles) {
  for (const char* s : {"postgresql://lab-server/quorvex", "postgres://u@h:5433/db",
                        "service=quorvex", " host=lab dbname=quorvex", "dbname = q"})
    EXPECT_TRUE(IsServerLocation(s)) << s;
  for (const char* s : {"", "quorvex-catalog.sqlite", "/data/cat=1.sqlite", "../x", "C:\\a=b", "=x",
                        "postgresql:/x"})
    EXPECT_FALSE(IsServerLocation(s)) << s;
}

TEST(PgDb, RefusesPasswordsAndUnparsableLocationsBeforeConnecting) {
  EXPECT_EQ(ServerLocationProblem("postgresql://lab-server/quorvex"), "");
  EXPECT_EQ(ServerLocationProblem("service=quorvex sslmode=verify-full"), "");
  for (const char* s : {"postgresql://u:secret@lab/q", "host=lab password=secret"}) {
    EXPECT_NE(ServerLocationProblem(s).find("password"), std::string::npos) << s;
    DbError e;
    EXPECT_EQ(OpenPostgres(s, &e), nullptr);
    EXPECT_EQ(e.status, DbStatus::kCantOpen);
  }
  EXPECT_NE(ServerLocationProblem("host='unclosed"), "");
  EXPECT_EQ(DescribeServer("postgresql://u:pw@lab-server:5433/quorvex"), "lab-server:5433/quorvex");
}

class PgDbTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QV_REQUIRE_PG();
    tdb_ = std::make_unique<PgTestDatabase>();
    DbError e;
    db_ = OpenPostgres(tdb_->Conninfo(), &e, 500);
    ASSERT_NE(db_, nullptr) << e.text;
  }
  std::unique_ptr<Database> Open() {
    DbError e;
    auto db = OpenPostgres(tdb_->Conninfo(), &e, 500);
    EXPECT_NE(db, nullptr) << e.text;
    return db;
  }
  int64_t Count(Database& db, const char* table) {
    auto st = db.Prepare(std::string("SELECT count(*) FROM ") + table);
    EXPECT_EQ(st->Step(), DbStatus::kRow);
    return st->Int(0);
  }

  std::unique_ptr<PgTestDatabase> tdb_;
  std::unique_ptr<Database> db_;
};

TEST_F(PgDbTest, GivesBackEveryValueExactly) {
  const Dialect& d = db_->dialect();
  ASSERT_EQ(db_->Exec("CREATE TABLE v (i BIGINT, r " + std::string(d.realType) + ", t TEXT, b " +
                      std::string(d.blobType) + ")"),
            DbStatus::kOk);
  std::string allBytes;
  for (int c = 0; c < 256; ++c)
    allBytes.push_back(static_cast<char>(c));
  const struct {
    int64_t i;
    double r;
    std::string t, b;
  } rows[] = {
      {std::numeric_limits<int64_t>::min(), 0.1, "セル 'a' \"b\" \\ ?", allBytes},
      {std::numeric_limits<int64_t>::max(), -3.0000000000000004, "", std::string()},
      {0, std::numeric_limits<double>::denorm_min(), "x", std::string(1, '\0')},
      {-1, std::numeric_limits<double>::infinity(), "y", "\\x00"},
  };
  auto ins = db_->Prepare("INSERT INTO v VALUES (?, ?, ?, ?)");
  ASSERT_NE(ins, nullptr);
  for (const auto& row : rows) {
    ins->BindInt(1, row.i);
    ins->BindReal(2, row.r);
    ins->BindText(3, row.t);
    ins->BindBlob(4, row.b);
    ASSERT_EQ(ins->Step(), DbStatus::kDone) << db_->LastError().text;
    ins->Reset();
  }
  auto sel = db_->Prepare("SELECT i, r, t, b, b IS NULL FROM v ORDER BY i = ?, t");
  sel->BindInt(1, 12345);
  size_t n = 0;
  std::vector<std::string> texts;
  while (sel->Step() == DbStatus::kRow) {
    const auto& want = *std::find_if(std::begin(rows), std::end(rows),
                                     [&](const auto& r) { return r.t == sel->Text(2); });
    EXPECT_EQ(sel->Int(0), want.i);
    EXPECT_EQ(sel->Real(1), want.r);
    EXPECT_EQ(sel->Blob(3), want.b);
    EXPECT_EQ(sel->Int(4), 0) << "an empty blob is not NULL";
    ++n;
  }
  EXPECT_EQ(n, std::size(rows));
}

TEST_F(PgDbTest, BindsNullAndParametersWhoseTypeOnlyTheValueTells) {
  auto st = db_->Prepare("SELECT ? IS NULL, ? IS NULL, ?");
  st->BindNull(1);
  st->BindText(2, "x");
  st->BindReal(3, 2.5);
  ASSERT_EQ(st->Step(), DbStatus::kRow) << db_->LastError().text;
  EXPECT_EQ(st->Int(0), 1);
  EXPECT_EQ(st->Int(1), 0);
  EXPECT_EQ(st->Real(2), 2.5);
  EXPECT_TRUE(st->IsNull(0) == false);
  EXPECT_EQ(st->Step(), DbStatus::kDone);
  // Run again with a value of another type.
  st->Reset();
  st->BindInt(3, 7);
  ASSERT_EQ(st->Step(), DbStatus::kRow) << db_->LastError().text;
  EXPECT_EQ(st->Int(2), 7);
}

TEST_F(PgDbTest, ABlobOfTheSameRowOfANewRunIsTheNewOne) {
  auto st = db_->Prepare("SELECT ?");
  for (const char* bytes : {"first", "second", ""}) {
    st->Reset();
    st->BindBlob(1, bytes);
    ASSERT_EQ(st->Step(), DbStatus::kRow);
    EXPECT_EQ(st->Blob(0), bytes);
  }
}

// Inserts stay prepared: once a connection for the same SQL and types,
// never more than a few, and a statement dropped from the server, or whose
// first run failed in a failed transaction, runs again. Queries are not
// kept.
TEST_F(PgDbTest, KeepsInsertsPreparedOnceAndOnlyAFew) {
  ASSERT_EQ(db_->Exec("CREATE TABLE p (x BIGINT)"), DbStatus::kOk);
  auto prepared = [&] {
    auto st = db_->Prepare("SELECT count(*) FROM pg_prepared_statements");
    EXPECT_EQ(st->Step(), DbStatus::kRow);
    return st->Int(0);
  };
  auto plus = [&](Statement& st, int64_t value) {
    st.Reset();
    st.BindInt(1, value);
    return st.Step() == DbStatus::kRow ? st.Int(0) : -1;
  };
  auto write = [&](int k) {
    return db_->Prepare("INSERT INTO p VALUES (? + " + std::to_string(k) + ") RETURNING x");
  };
  auto first = write(1);
  EXPECT_EQ(plus(*first, 1), 2);
  const int64_t before = prepared();
  EXPECT_EQ(plus(*write(1), 2), 3);
  EXPECT_EQ(plus(*db_->Prepare("SELECT ? + 1"), 1), 2);
  EXPECT_EQ(prepared(), before);
  for (size_t k = 0; k < 2 * kMaxPreparedStatements; ++k)
    EXPECT_EQ(plus(*write(static_cast<int>(k)), 1), 1 + static_cast<int64_t>(k));
  EXPECT_LE(prepared(), static_cast<int64_t>(kMaxPreparedStatements));
  EXPECT_EQ(plus(*first, 41), 42);

  ASSERT_EQ(db_->Begin(), DbStatus::kOk);
  EXPECT_EQ(db_->Exec("SELEC 1"), DbStatus::kError);
  auto late = write(1000);
  EXPECT_EQ(plus(*late, 2), -1);
  db_->Rollback();
  EXPECT_EQ(plus(*late, 2), 1002);
}

TEST_F(PgDbTest, NamesTheKindOfAFailure) {
  ASSERT_EQ(db_->Exec("CREATE TABLE u (k TEXT PRIMARY KEY)"), DbStatus::kOk);
  auto ins = db_->Prepare("INSERT INTO u VALUES (?)");
  ins->BindText(1, "a");
  ASSERT_EQ(ins->Step(), DbStatus::kDone);
  ins->Reset();
  EXPECT_EQ(ins->Step(), DbStatus::kConstraint);
  EXPECT_NE(db_->LastError().text.find("duplicate"), std::string::npos);
  // Tolerating the duplicate, as the catalogue's inserts do.
  auto tolerant = db_->Prepare("INSERT INTO u VALUES (?) ON CONFLICT DO NOTHING");
  tolerant->BindText(1, "a");
  EXPECT_EQ(tolerant->Step(), DbStatus::kDone);
  EXPECT_EQ(db_->Exec("SELEC 1"), DbStatus::kError);
  EXPECT_EQ(db_->Prepare("SELECT nope FROM u")->Step(), DbStatus::kError);
}

TEST_F(PgDbTest, ARolledBackTransactionLeavesNothing) {
  ASSERT_EQ(db_->Exec("CREATE TABLE w (x BIGINT)"), DbStatus::kOk);
  const DbStatus s = InTransaction(*db_, [&] {
    auto st = db_->Prepare("INSERT INTO w VALUES (?)");
    st->BindInt(1, 1);
    EXPECT_EQ(st->Step(), DbStatus::kDone);
    st = db_->Prepare("INSERT INTO w VALUES (?)");
    st->BindText(1, "not a number");
    return st->Step() == DbStatus::kDone;
  });
  EXPECT_EQ(s, DbStatus::kError);
  EXPECT_EQ(Count(*db_, "w"), 0);
  EXPECT_EQ(
      InTransaction(*db_, [&] { return db_->Exec("INSERT INTO w VALUES (2)") == DbStatus::kOk; }),
      DbStatus::kOk);
  EXPECT_EQ(Count(*db_, "w"), 1);
}

TEST_F(PgDbTest, WritersTakeTurnsAndAWriterWaitingTooLongIsBusy) {
  ASSERT_EQ(db_->Exec("CREATE TABLE s (x BIGINT)"), DbStatus::kOk);
  auto other = Open();
  ASSERT_EQ(db_->Begin(), DbStatus::kOk);
  ASSERT_EQ(db_->Exec("INSERT INTO s VALUES (1)"), DbStatus::kOk);
  // Held longer than the other's busy time-out (500 ms).
  EXPECT_EQ(other->Begin(), DbStatus::kBusy);
  // Held shorter: the other waits, then sees the first writer's row.
  auto waiting = std::async(std::launch::async, [&] {
    if (other->Begin() != DbStatus::kOk) return int64_t{-1};
    const int64_t n = Count(*other, "s");
    other->Rollback();
    return n;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  ASSERT_EQ(db_->Commit(), DbStatus::kOk);
  EXPECT_EQ(waiting.get(), 1);
}

TEST(PgDbConnect, GivesUpOnAServerThatDoesNotAnswerAfterTheConnectTimeout) {
  // A port that takes connections (the kernel's backlog) but never answers.
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(::listen(fd, 8), 0);
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  const std::string location = "host=127.0.0.1 port=" + std::to_string(ntohs(a.sin_port)) +
                               " dbname=q user=u connect_timeout=30";
  const auto start = std::chrono::steady_clock::now();
  DbError e;
  EXPECT_EQ(OpenPostgres(location, &e), nullptr);
  const double took =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ::close(fd);
  EXPECT_EQ(e.status, DbStatus::kCantOpen);
  EXPECT_GE(took, kConnectTimeoutSeconds - 0.5);
  EXPECT_LT(took, kConnectTimeoutSeconds + 1.5);
}

}  // namespace
}  // namespace qv::catalog
