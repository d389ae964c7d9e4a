#include "launcher/qt/single_instance.h"

#include <QLocalSocket>

SingleInstance::SingleInstance(const QString& folder, const QString& userTag, QObject* parent)
    : QObject(parent)
{
    if (folder.isEmpty()) {
        return;
    }
    const QString name = "Zadadozovaduv-" + userTag;
    socketPath_ = folder + name;
    lock_ = std::make_unique<QLockFile>(folder + name + ".lock");
    // A lock is stale only when the launcher that took it has ended, however long it ran.
    lock_->setStaleLockTime(0);
    first_ = lock_->tryLock(0);
    if (!first_) {
        return;
    }
    // A socket left by a launcher that crashed is ours to replace: we hold the lock.
    QLocalServer::removeServer(socketPath_);
    connect(&server_, &QLocalServer::newConnection, this, &SingleInstance::OnKnock);
    if (!server_.listen(socketPath_)) {
        qWarning("cannot listen on %s: %s", qPrintable(socketPath_), qPrintable(server_.errorString()));
    }
}

void SingleInstance::AskFirstToComeForward() const
{
    if (socketPath_.isEmpty()) {
        return;
    }
    QLocalSocket socket;
    socket.connectToServer(socketPath_);
    if (socket.waitForConnected()) {
        socket.disconnectFromServer();
    }
}

void SingleInstance::OnKnock()
{
    while (QLocalSocket* connection = server_.nextPendingConnection()) {
        connection->deleteLater();
    }
    emit comeForwardRequested();
}
