// A tiny HTTP server on 127.0.0.1 for the web tests, on the test's event
// loop: each request (GET or HEAD) gets the page of its path (404 with a
// short body otherwise), then the connection closes; the paths asked for are
// kept in order.
#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QTcpServer>
#include <QTcpSocket>

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

class TTestHttpServer {
public:
  struct TPage {
    int Status = 200;
    QByteArray Body;
  };

  TTestHttpServer()
  {
    if (!FServer.listen(QHostAddress::LocalHost, 0)) throw std::runtime_error("cannot listen");
    QObject::connect(&FServer, &QTcpServer::newConnection, [this] {
      while (QTcpSocket* s = FServer.nextPendingConnection()) {
        QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
        QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] { Answer(*s); });
      }
    });
  }
  std::string Url(const std::string& Path) const { return "http://127.0.0.1:" + std::to_string(FServer.serverPort()) + Path; }
  std::map<std::string, TPage> Pages;
  std::vector<std::string> Requests;

private:
  void Answer(QTcpSocket& Socket)
  {
    QByteArray& in = FInput[&Socket];
    in += Socket.readAll();
    if (!in.contains("\r\n\r\n")) return;
    const QList<QByteArray> words = in.left(in.indexOf("\r\n")).split(' ');
    const bool head = !words.isEmpty() && words[0] == "HEAD";
    const std::string path = words.size() > 1 ? words[1].toStdString() : "/";
    FInput.erase(&Socket);
    Requests.push_back(path);
    const auto it = Pages.find(path);
    const TPage page = it != Pages.end() ? it->second : TPage{404, "<html><title>Missing</title>missing</html>"};
    Socket.write("HTTP/1.0 " + QByteArray::number(page.Status) + " X\r\nContent-Type: text/html\r\n"
                 "Access-Control-Allow-Origin: *\r\nContent-Length: " + QByteArray::number(page.Body.size()) +
                 "\r\nConnection: close\r\n\r\n" + (head ? QByteArray() : page.Body));
    Socket.disconnectFromHost();
  }

  QTcpServer FServer;
  std::map<QTcpSocket*, QByteArray> FInput;
};
