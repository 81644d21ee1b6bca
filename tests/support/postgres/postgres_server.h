#pragma once
// A throwaway PostgreSQL 15 server for tests and benchmarks: initdb in a temporary folder, run as
// an unprivileged user (the postgres system user, or nobody, when started as root), listening on
// 127.0.0.1 on a free port, trust authentication, stopped and removed when the object goes.

#include <optional>
#include <string>
#include <vector>

namespace quillon::testing {

class PostgresServer {
public:
  // Starts the server; when it cannot start, running() is false and problem() says why.
  PostgresServer();
  ~PostgresServer();
  PostgresServer(const PostgresServer&) = delete;
  PostgresServer& operator=(const PostgresServer&) = delete;

  bool running() const { return running_; }
  const std::string& problem() const { return problem_; }

  // A fresh, empty database; its libpq URI, or nothing (problem() says why).
  std::optional<std::string> CreateDatabase(const std::string& name);
  // The URI of a database of this server.
  std::string Uri(const std::string& database) const;

  // Runs SQL on a database as the superuser; false on failure (problem() says why).
  bool Execute(const std::string& database, const std::string& sql);
  // The rows a query gives, each column as the server's text (none for NULL); nothing on failure
  // (problem() says why). The SQL may set a role first ("SET ROLE r; SELECT ...").
  using Cell = std::optional<std::string>;
  std::optional<std::vector<std::vector<Cell>>> Query(const std::string& database,
                                                       const std::string& sql);

  // The server's folder, and starting it again after it was stopped (by pg_ctl or a signal).
  const std::string& dataFolder() const { return dataFolder_; }
  bool Restart();

private:
  // Runs a PostgreSQL program as the server's user; its exit status, -1 when it could not run.
  int RunAsServerUser(const std::string& program, const std::string& arguments);
  bool StartServer();
  void StopServer();

  std::string folder_;
  std::string dataFolder_;
  std::string logFile_;
  int port_ = 0;
  unsigned userId_ = 0;
  unsigned groupId_ = 0;
  bool dropPrivileges_ = false;
  bool running_ = false;
  std::string problem_;
};

} // namespace quillon::testing
