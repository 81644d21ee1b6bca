/*
 * Exercises QtTcpClient against a real QTcpServer on the loopback address. The fixture holds the
 * server, the accepted peer socket and the client under test. SetUp listens on a free port and
 * stores each accepted connection in peer_, so a test must call ConnectClient before touching
 * peer_. Each client operation returns a task that Await runs to completion, while QTest::qWaitFor
 * spins the event loop so the server side can move bytes. The tests cover a round trip, a refused
 * connection, events during a wait, partial reads, a peer close and a large write.
 */
#include "platform/qt_tcp_client.h"
#include "support/await_task.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace quillon {
namespace {

using namespace std::chrono_literals;

// A peer on 127.0.0.1 that the test drives by hand.
class TcpClientTest : public testing::Test {
protected:
  void SetUp() override {
    // Port 0 lets the system choose a free port, which Port reads back afterwards.
    ASSERT_TRUE(server_.listen(QHostAddress::LocalHost, 0));
    QObject::connect(&server_, &QTcpServer::newConnection,
                     [this] { peer_ = server_.nextPendingConnection(); });
  }

  std::uint16_t Port() const { return server_.serverPort(); }

  // Connects the client and waits until the server side has accepted it.
  void ConnectClient() {
    ASSERT_TRUE(Await(client_.Connect("127.0.0.1", Port(), 3000ms))) << client_.LastError();
    // Connect can finish before newConnection fires, so waiting for peer_ keeps later calls from
    // using a null socket.
    ASSERT_TRUE(QTest::qWaitFor([this] { return !peer_.isNull(); }, 3000));
  }

  void PeerSends(const QByteArray& bytes) {
    peer_->write(bytes);
    // flush hands the bytes to the socket at once instead of leaving them for a later event loop
    // pass.
    peer_->flush();
  }

  QTcpServer server_;
  // QPointer goes null if the accepted socket is deleted, which the wait in ConnectClient relies
  // on.
  QPointer<QTcpSocket> peer_;
  QtTcpClient client_;
};

QByteArray AsBytes(std::span<const std::uint8_t> bytes) {
  return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()));
}

TEST_F(TcpClientTest, RoundTripOfAFrameAndItsReply) {
  ConnectClient();
  EXPECT_TRUE(client_.IsConnected());

  const std::array<std::uint8_t, 7> frame{0x5A, 0x35, 0x77, 0xA5, 0x21, 0x00, 0x00};
  ASSERT_TRUE(Await(client_.Write(frame)));
  ASSERT_TRUE(QTest::qWaitFor([this] { return peer_->bytesAvailable() == 7; }, 3000));
  EXPECT_EQ(peer_->readAll(), AsBytes(frame));

  // The five header bytes, 0x06 and the five letters of reply make the 11 bytes checked below; the
  // length is given explicitly.
  PeerSends(QByteArray("\x5A\x35\x77\xA5\x21\x06reply", 11));
  ASSERT_TRUE(Await(client_.WaitForData(3000ms)));
  // WaitForData may return once some bytes arrive, so the test polls until all 11 are buffered.
  ASSERT_TRUE(QTest::qWaitFor([this] { return client_.BytesAvailable() == 11; }, 3000));
  std::array<std::uint8_t, 4096> reply{};
  ASSERT_EQ(client_.Read(reply), 11u);
  EXPECT_EQ(AsBytes(std::span(reply).first(11)), QByteArray("\x5A\x35\x77\xA5\x21\x06reply", 11));

  Await(client_.Disconnect());
  EXPECT_FALSE(client_.IsConnected());
  EXPECT_TRUE(QTest::qWaitFor(
      [this] { return peer_->state() == QAbstractSocket::UnconnectedState; }, 3000));
}

TEST_F(TcpClientTest, RefusedConnectionFailsQuicklyWithAnErrorText) {
  // Closing the server after taking its port leaves a port that refuses, so Connect must fail on
  // the refusal well before its 3000 ms limit.
  const std::uint16_t closedPort = Port();
  server_.close();

  QElapsedTimer elapsed;
  elapsed.start();
  EXPECT_FALSE(Await(client_.Connect("127.0.0.1", closedPort, 3000ms)));
  EXPECT_LT(elapsed.elapsed(), 1000);
  EXPECT_NE(client_.LastError(), "");
  EXPECT_FALSE(client_.IsConnected());

  const std::array<std::uint8_t, 1> byte{0};
  // After a failed connect, writing must fail too.
  EXPECT_FALSE(Await(client_.Write(byte)));
}

TEST_F(TcpClientTest, WaitKeepsProcessingEvents) {
  ConnectClient();
  // A timer tick that looks at the client in the middle of its own wait, as the supervision
  // tick does.
  bool ticked = false;
  QTimer tick;
  tick.setSingleShot(true);
  QObject::connect(&tick, &QTimer::timeout, [&] {
    ticked = true;
    EXPECT_EQ(client_.BytesAvailable(), 0u);
    EXPECT_TRUE(client_.IsConnected());
  });
  // It fires at 30 ms, inside the 300 ms wait, so ticked being set proves the wait ran the event
  // loop.
  tick.start(30);

  QElapsedTimer elapsed;
  elapsed.start();
  EXPECT_FALSE(Await(client_.WaitForData(300ms)));
  EXPECT_TRUE(ticked);
  // 290 rather than 300 leaves room for timer coarseness.
  EXPECT_GE(elapsed.elapsed(), 290);
  EXPECT_LT(elapsed.elapsed(), 2000);
}

TEST_F(TcpClientTest, ReadingIntoASmallSpanKeepsTheRestBuffered) {
  ConnectClient();
  PeerSends("0123456789");
  ASSERT_TRUE(QTest::qWaitFor([this] { return client_.BytesAvailable() == 10; }, 3000));

  std::array<std::uint8_t, 4> head{};
  ASSERT_EQ(client_.Read(head), 4u);
  EXPECT_EQ(AsBytes(head), "0123");
  EXPECT_EQ(client_.BytesAvailable(), 6u);

  // Already buffered: no waiting at all.
  QElapsedTimer elapsed;
  elapsed.start();
  // Six bytes are still buffered, so the wait must return at once.
  EXPECT_TRUE(Await(client_.WaitForData(5000ms)));
  EXPECT_LT(elapsed.elapsed(), 100);

  std::array<std::uint8_t, 16> rest{};
  ASSERT_EQ(client_.Read(rest), 6u);
  EXPECT_EQ(AsBytes(std::span(rest).first(6)), "456789");
}

TEST_F(TcpClientTest, WaitEndsEarlyWhenThePeerCloses) {
  ConnectClient();
  QTimer close;
  close.setSingleShot(true);
  QObject::connect(&close, &QTimer::timeout, [this] { peer_->close(); });
  // The peer closes at 50 ms, and the wait must end on that close long before 5000 ms.
  close.start(50);

  QElapsedTimer elapsed;
  elapsed.start();
  EXPECT_FALSE(Await(client_.WaitForData(5000ms)));
  EXPECT_LT(elapsed.elapsed(), 2000);
  EXPECT_FALSE(client_.IsConnected());
}

TEST_F(TcpClientTest, DataSentJustBeforeTheCloseIsStillRead) {
  ConnectClient();
  PeerSends("last words");
  peer_->close();

  ASSERT_TRUE(Await(client_.WaitForData(3000ms)));
  ASSERT_TRUE(QTest::qWaitFor([this] { return client_.BytesAvailable() == 10; }, 3000));
  // The client still counts as connected while unread bytes remain, and reports unconnected only
  // after they are read.
  EXPECT_TRUE(client_.IsConnected()) << "unread bytes remain";
  std::array<std::uint8_t, 32> into{};
  ASSERT_EQ(client_.Read(into), 10u);
  EXPECT_EQ(AsBytes(std::span(into).first(10)), "last words");
  EXPECT_TRUE(QTest::qWaitFor([this] { return !client_.IsConnected(); }, 3000));
  EXPECT_FALSE(Await(client_.WaitForData(1000ms)));
}

TEST_F(TcpClientTest, LargeWriteIsHandedOverWhileThePeerReads) {
  ConnectClient();
  QByteArray received;
  // Declared after received, it is destroyed first, which drops the lambda's connection before
  // received is gone.
  const QObject receiving; // ends the connection before received goes
  QObject::connect(peer_, &QIODevice::readyRead, &receiving, [&] { received += peer_->readAll(); });

  // Far more than the kernel buffers hold: only a write that lets the event loop run, so the
  // peer can read, gets it all across.
  std::vector<std::uint8_t> payload(32 * 1024 * 1024);
  for (std::size_t i = 0; i < payload.size(); ++i)
    payload[i] = static_cast<std::uint8_t>(i * 7);
  ASSERT_TRUE(Await(client_.Write(payload))) << client_.LastError();

  ASSERT_TRUE(QTest::qWaitFor([&] { return received.size() == qsizetype(payload.size()); }, 10000));
  EXPECT_EQ(received, AsBytes(payload));
}

} // namespace
} // namespace quillon
