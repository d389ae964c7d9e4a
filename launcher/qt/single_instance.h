#pragma once

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>

#include <memory>

// One launcher per user: the first holds a lock in the user's private folder and listens on
// a socket beside it; a later one finds the lock taken and knocks on the socket, which asks
// the first to come to the front.
class SingleInstance : public QObject {
    Q_OBJECT

public:
    // folder: the private folder, ending in "/"; empty when there is none, which counts as a
    // launcher already running (nothing could tell otherwise).
    SingleInstance(const QString& folder, const QString& userTag, QObject* parent = nullptr);

    bool IsFirst() const { return first_; }
    // From a later launcher: asks the first to come to the front.
    void AskFirstToComeForward() const;

signals:
    // In the first launcher: a later one asked it to come to the front.
    void comeForwardRequested();

private:
    void OnKnock();

    QString socketPath_;
    std::unique_ptr<QLockFile> lock_;
    QLocalServer server_;
    bool first_ = false;
};
