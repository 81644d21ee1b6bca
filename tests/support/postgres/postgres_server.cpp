/*
 * Starts a private PostgreSQL server for tests. The constructor checks for the server binaries,
 * makes a temporary folder, hands that folder to an unprivileged user when the process runs as
 * root, picks a free loopback port, runs initdb and then pg_ctl start; the first step that fails
 * sets problem_ and returns, leaving running_ false. Every server program goes through
 * RunAsServerUser, which forks, drops privileges in the child when needed and runs the command
 * under /bin/sh from the folder. Execute and Query open a new libpq connection on each call and
 * keep the server's message in problem_ when they fail. The destructor stops the server and
 * removes the whole folder.
 */
#include "postgres_server.h"

#include <libpq-fe.h>

#include <arpa/inet.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <grp.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quillon::testing {

namespace {

constexpr const char* kBinFolder = "/usr/lib/postgresql/15/bin";
constexpr const char* kSuperuser = "quillon";

int FreeLoopbackPort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0)
    return 0;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  int port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
    port = ntohs(address.sin_port);
  close(fd);
  return port;
}

} // namespace

PostgresServer::PostgresServer() {
  // When the binary is missing no folder is made, so the destructor finds nothing to remove.
  if (!std::filesystem::exists(std::string(kBinFolder) + "/postgres")) {
    problem_ = std::string("PostgreSQL 15 is not installed (no ") + kBinFolder +
               "/postgres; scripts/setup.sh installs postgresql-15)";
    return;
  }
  // mkdtemp fills in the XXXXXX in place, hence the writable char array.
  char pattern[] = "/tmp/quillon-pg-XXXXXX";
  if (mkdtemp(pattern) == nullptr) {
    problem_ = std::string("cannot create a temporary folder: ") + std::strerror(errno);
    return;
  }
  folder_ = pattern;
  dataFolder_ = folder_ + "/data";
  logFile_ = folder_ + "/server.log";

  if (geteuid() == 0) {
    // The server refuses to run as root: hand the folder to an unprivileged user.
    const passwd* user = getpwnam("postgres");
    if (user == nullptr)
      user = getpwnam("nobody");
    if (user == nullptr) {
      problem_ = "running as root and neither the postgres nor the nobody user exists";
      return;
    }
    userId_ = user->pw_uid;
    groupId_ = user->pw_gid;
    dropPrivileges_ = true;
    // Only the top folder is handed over; initdb, running as that user, then creates the data
    // folder, so that user owns it.
    if (chown(folder_.c_str(), userId_, groupId_) != 0) {
      problem_ = "cannot hand " + folder_ + " to the server's user: " + std::strerror(errno);
      return;
    }
  }
  port_ = FreeLoopbackPort();
  if (port_ == 0) {
    problem_ = "no free port on 127.0.0.1";
    return;
  }
  // Trust authentication lets Execute and Query connect as kSuperuser without a password; initdb's
  // output goes to initdb.log, which problem_ names on failure.
  const int initialised =
      RunAsServerUser("initdb", "-D '" + dataFolder_ + "' -U " + kSuperuser +
                                    " --auth=trust --encoding=UTF8 --locale=C --no-sync > '" +
                                    folder_ + "/initdb.log' 2>&1");
  if (initialised != 0) {
    problem_ = "initdb failed (status " + std::to_string(initialised) + "), see " + folder_ +
               "/initdb.log";
    return;
  }
  running_ = StartServer();
}

// StopServer checks for postmaster.pid itself, so the destructor may call it whichever step the
// constructor stopped at.
PostgresServer::~PostgresServer() {
  StopServer();
  if (!folder_.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
}

int PostgresServer::RunAsServerUser(const std::string& program, const std::string& arguments) {
  const std::string command = std::string(kBinFolder) + "/" + program + " " + arguments;
  const pid_t child = fork();
  if (child < 0)
    return -1;
  // In the child the supplementary groups are dropped, then the group, then the user, because
  // after setuid the group could no longer be changed. Any failure exits with 126 and a failed
  // exec with 127, and the parent sees these as statuses.
  if (child == 0) {
    if (dropPrivileges_ &&
        (setgroups(0, nullptr) != 0 || setgid(groupId_) != 0 || setuid(userId_) != 0))
      _exit(126);
    if (chdir(folder_.c_str()) != 0)
      _exit(126);
    execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  // waitpid is retried when a signal interrupts it; a child ended by a signal gives -1.
  while (waitpid(child, &status, 0) < 0)
    if (errno != EINTR)
      return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool PostgresServer::StartServer() {
  // fsync off: a test server's data need not survive a power cut, and tests run faster.
  const std::string options = "-h 127.0.0.1 -p " + std::to_string(port_) + " -k '" + folder_ +
                              "' -c fsync=off -c full_page_writes=off";
  // -k puts the Unix socket in the temporary folder, and -w -t 60 makes pg_ctl wait up to 60 s for
  // the server to come up, so status 0 means it is ready.
  const int started =
      RunAsServerUser("pg_ctl", "-D '" + dataFolder_ + "' -o \"" + options + "\" -l '" + logFile_ +
                                    "' -w -t 60 start > /dev/null 2>&1");
  if (started != 0) {
    problem_ = "the PostgreSQL server did not start (status " + std::to_string(started) +
               "), see " + logFile_;
    return false;
  }
  return true;
}

void PostgresServer::StopServer() {
  // Immediate mode stops without waiting for clients; without postmaster.pid no server is running,
  // so no stop is attempted.
  if (!folder_.empty() && std::filesystem::exists(dataFolder_ + "/postmaster.pid"))
    RunAsServerUser("pg_ctl", "-D '" + dataFolder_ + "' -m immediate -w stop > /dev/null 2>&1");
  running_ = false;
}

bool PostgresServer::Restart() {
  StopServer();
  running_ = StartServer();
  return running_;
}

std::string PostgresServer::Uri(const std::string& database) const {
  return std::string("postgresql://") + kSuperuser + "@127.0.0.1:" + std::to_string(port_) + "/" +
         database;
}

bool PostgresServer::Execute(const std::string& database, const std::string& sql) {
  PGconn* connection = PQconnectdb(Uri(database).c_str());
  // Notices ("database ... does not exist, skipping") are no news here.
  PQsetNoticeProcessor(
      connection, [](void*, const char*) {}, nullptr);
  bool ok = PQstatus(connection) == CONNECTION_OK;
  if (ok) {
    PGresult* result = PQexec(connection, sql.c_str());
    const ExecStatusType status = PQresultStatus(result);
    // COMMAND_OK covers statements and TUPLES_OK covers queries, so both count as success.
    ok = status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
    if (!ok)
      problem_ = PQresultErrorMessage(result);
    PQclear(result);
  } else {
    problem_ = PQerrorMessage(connection);
  }
  // The connection is finished whether or not it connected, so none is left open.
  PQfinish(connection);
  return ok;
}

std::optional<std::vector<std::vector<PostgresServer::Cell>>>
PostgresServer::Query(const std::string& database, const std::string& sql) {
  PGconn* connection = PQconnectdb(Uri(database).c_str());
  std::optional<std::vector<std::vector<Cell>>> rows;
  if (PQstatus(connection) != CONNECTION_OK) {
    problem_ = PQerrorMessage(connection);
    PQfinish(connection);
    return rows;
  }
  // With several statements the result is the last one's.
  PGresult* result = PQexec(connection, sql.c_str());
  // Only a row set counts: a statement that returns no rows also gives nullopt.
  if (PQresultStatus(result) == PGRES_TUPLES_OK) {
    rows.emplace();
    for (int r = 0; r < PQntuples(result); ++r) {
      std::vector<Cell>& row = rows->emplace_back();
      for (int c = 0; c < PQnfields(result); ++c)
        row.push_back(PQgetisnull(result, r, c) ? Cell{} : Cell{PQgetvalue(result, r, c)});
    }
  } else {
    problem_ = PQresultErrorMessage(result);
  }
  PQclear(result);
  PQfinish(connection);
  return rows;
}

std::optional<std::string> PostgresServer::CreateDatabase(const std::string& name) {
  // Dropping first means a database left under that name is replaced by an empty one; nothing is
  // attempted while the server is not running.
  if (!running_ || !Execute("postgres", "DROP DATABASE IF EXISTS " + name) ||
      !Execute("postgres", "CREATE DATABASE " + name))
    return std::nullopt;
  return Uri(name);
}

} // namespace quillon::testing
