/*
 * Runs an installed Apache or rclone as a child process that serves a share inside a temporary
 * folder. start() picks the port, prepares the folder, writes the password file and configuration
 * Apache needs, and passes the command line to launch(), which blocks until the server is ready. A
 * program that is not installed gives null and a message; later failures throw. Configuration,
 * logs and share all live under dir_, so they vanish with the object.
 */
#include "tests/account/cloud/dav_test_server.h"

#include "tests/support/wait_for.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <stdexcept>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

int freeLoopbackPort()
{
    // The probe closes on return, which frees the port for the server but does not reserve it:
    // another program can take it in between.
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        throw std::runtime_error("no free loopback port");
    return probe.serverPort();
}

bool answersOn(int port)
{
    // Blocks for up to 200 ms. It shows only that something accepts connections on the port, not
    // which program it is.
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, quint16(port));
    return socket.waitForConnected(200);
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // A short write counts as a failure too. Empty content passes, since 0 bytes written equals
    // its size.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write " + path.toStdString());
}

// Apache's worker processes run as an unprivileged user when the tests run as root: they must
// reach and write the share and the lock folder.
void openToEveryone(const QString& path)
{
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                    QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                                    QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther);
}

QByteArray apacheConfig(const QString& root, int port)
{
    // Every path Apache writes to lies under the root, so an Apache already set up on the machine
    // is left alone. The log format gives the request line and the final status, the form
    // accessLog() returns.
    const QString modules = u"/usr/lib/apache2/modules"_s;
    QString config = uR"(ServerRoot "%1"
DefaultRuntimeDir "%1"
PidFile "%1/httpd.pid"
Listen 127.0.0.1:%2
ServerName 127.0.0.1
%3
LoadModule mpm_event_module %4/mod_mpm_event.so
LoadModule authz_core_module %4/mod_authz_core.so
LoadModule authn_core_module %4/mod_authn_core.so
LoadModule authn_file_module %4/mod_authn_file.so
LoadModule auth_basic_module %4/mod_auth_basic.so
LoadModule authz_user_module %4/mod_authz_user.so
LoadModule alias_module %4/mod_alias.so
LoadModule dav_module %4/mod_dav.so
LoadModule dav_fs_module %4/mod_dav_fs.so
ErrorLog "%1/error.log"
LogFormat "%r %>s" plain
CustomLog "%1/access.log" plain
DavLockDB "%1/lock/DavLock"
Alias /dav "%1/share"
<Directory "%1/share">
  Dav On
  AuthType Basic
  AuthName lumora
  AuthUserFile "%1/htpasswd"
  Require valid-user
</Directory>
)"_s;
    // Only a process started as root can change its user, so for anyone else the slot stays a
    // blank line.
    const QString user = geteuid() == 0 ? u"User www-data\nGroup www-data"_s : QString();
    // Each arg() call fills the lowest marker left: the first puts the root in for every %1, the
    // second the port for %2, and the last fills %3 and %4 together. "%r" and "%>s" have no digit
    // and stay as they are.
    return config.arg(root).arg(port).arg(user, modules).toUtf8();
}

} // namespace

std::unique_ptr<DavTestServer> DavTestServer::start(Kind kind, QString* whyMissing)
{
    const QString program =
        kind == Kind::Apache ? u"/usr/sbin/apache2"_s : QStandardPaths::findExecutable(u"rclone"_s);
    const QString htpasswd = QStandardPaths::findExecutable(u"htpasswd"_s);
    // findExecutable() gives an empty string when it finds nothing, while Apache's fixed path has
    // to be checked on disk. htpasswd matters for Apache alone.
    if (program.isEmpty() || !QFile::exists(program) || (kind == Kind::Apache && htpasswd.isEmpty())) {
        *whyMissing = kind == Kind::Apache
                          ? u"apache2 or htpasswd (apache2-utils) is not installed; run scripts/setup"_s
                          : u"rclone is not installed; run scripts/setup"_s;
        return nullptr;
    }
    // The constructor is private, so std::make_unique cannot call it. Owning the object from here
    // on means that a later throw still removes the folder.
    std::unique_ptr<DavTestServer> server(new DavTestServer());
    const QString root = server->dir_.path();
    QDir(root).mkpath(u"share"_s);
    const int port = freeLoopbackPort();
    if (kind == Kind::Apache) {
        QDir(root).mkpath(u"lock"_s);
        // The root is opened as well: a temporary folder is created for its owner only, and the
        // workers have to pass through it to reach the share.
        for (const QString& path : {root, QString(root + u"/share"_s), QString(root + u"/lock"_s)})
            openToEveryone(path);
        QProcess hashing;
        // -i reads the password from standard input and -c creates the file. Closing the channel
        // marks the end of the input; without it htpasswd could wait for more until the timeout.
        hashing.start(htpasswd, {u"-ic"_s, root + u"/htpasswd"_s, server->username()});
        hashing.write(server->password().toUtf8());
        hashing.closeWriteChannel();
        if (!hashing.waitForFinished(10000) || hashing.exitCode() != 0)
            throw std::runtime_error("htpasswd failed");
        writeFile(root + u"/httpd.conf"_s, apacheConfig(root, port));
        // Must exist before launch(), which takes the presence of this file as the sign that it is
        // waiting for Apache.
        writeFile(root + u"/error.log"_s, {});
        server->serverUrl_ = u"http://127.0.0.1:%1/dav/"_s.arg(port);
        // FOREGROUND keeps Apache from detaching, so process_ stays the server itself and can be
        // watched and stopped.
        server->launch(program, {u"-f"_s, root + u"/httpd.conf"_s, u"-DFOREGROUND"_s}, port);
    } else {
        server->serverUrl_ = u"http://127.0.0.1:%1/"_s.arg(port);
        // Pointing --config into the temporary folder keeps the user's own rclone settings out of
        // the test.
        server->launch(program,
                       {u"serve"_s, u"webdav"_s, root + u"/share"_s, u"--addr"_s, u"127.0.0.1:%1"_s.arg(port),
                        u"--user"_s, server->username(), u"--pass"_s, server->password(), u"--config"_s,
                        root + u"/rclone.conf"_s},
                       port);
    }
    return server;
}

void DavTestServer::launch(const QString& program, const QStringList& arguments, int port)
{
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.setStandardOutputFile(QProcess::nullDevice());
    process_.start(program, arguments);
    if (!process_.waitForStarted(10000))
        throw std::runtime_error("cannot start " + program.toStdString());
    // Apache says when it holds its port; a bare port check could meet another program's server
    // that took the port first (the process then exits, failing to bind).
    const QString errorLog = dir_.filePath(u"error.log"_s);
    // With no error log, as for rclone, an accepted connection is enough; with one, its text
    // decides.
    const auto ready = [&] {
        if (!QFile::exists(errorLog))
            return answersOn(port);
        QFile log(errorLog);
        return log.open(QIODevice::ReadOnly) && log.readAll().contains("resuming normal operations");
    };
    // The wait also ends when the process exits, so a failed start is reported at once instead of
    // after 20 seconds. The state is then checked again to tell that exit from readiness.
    if (!waitFor([&] { return process_.state() != QProcess::Running || ready(); }, std::chrono::seconds(20),
                 "the WebDAV server to listen") ||
        process_.state() != QProcess::Running)
        throw std::runtime_error(program.toStdString() + " did not start; see its log in " +
                                 dir_.path().toStdString());
}

DavTestServer::~DavTestServer()
{
    // The process has to be gone before dir_ removes the files it uses, which happens after this
    // body. If it never started, these calls return at once.
    process_.terminate();
    if (!process_.waitForFinished(10000)) {
        process_.kill();
        process_.waitForFinished(5000);
    }
}

QStringList DavTestServer::accessLog() const
{
    QFile file(dir_.filePath(u"access.log"_s));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Skipping empty parts drops the one after the last line break.
    return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

QString DavTestServer::makeShareFolder(const QString& name) const
{
    const QString path = sharePath() + u'/' + name;
    QDir().mkpath(path);
    // Permissions are set explicitly because those of a new folder depend on the process's umask.
    openToEveryone(path);
    return path;
}
