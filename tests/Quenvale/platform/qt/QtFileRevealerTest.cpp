#include "Quenvale/platform/qt/QtFileRevealer.h"

#include <optional>

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDesktopServices>
#include <QProcess>
#include <QTest>
#include <QUrl>

#include "support/sound/HelperProcess.h"
#include "support/TempDir.h"

namespace quenvale {
namespace {

namespace fs = std::filesystem;

// An upper limit for waiting, not a delay: a wait ends as soon as its condition holds.
constexpr int patienceMs = 10'000;

QString qtPath(const fs::path& p) { return QString::fromStdString(p.string()); }

// A file manager on the bus, as the desktop's would answer.
class FileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

public:
    // One entry for each call received, holding the URIs of that call.
    QList<QStringList> shown;
    QStringList startupIds;

public Q_SLOTS:
    // The slot's name and arguments are the D-Bus interface: exporting the slots publishes it as
    // ShowItems with a list of strings and a string. Renaming it or changing its types would make
    // the call fail.
    void ShowItems(const QStringList& uris, const QString& startupId) {
        shown << uris;
        startupIds << startupId;
    }
};

// Catches what would be opened with the desktop's default handler.
class OpenedFolders : public QObject {
    Q_OBJECT

public:
    // The handler is set for the whole process and finds "open" by name among the slots, so open()
    // has to stay one.
    OpenedFolders() { QDesktopServices::setUrlHandler("file", this, "open"); }
    // The handler refers to this object, so it has to be removed before the object is gone.
    ~OpenedFolders() override { QDesktopServices::unsetUrlHandler("file"); }
    QList<QUrl> urls;

public Q_SLOTS:
    void open(const QUrl& url) { urls << url; }
};

// A session bus of the test's own.
class PrivateBus {
public:
    PrivateBus() {
        const fs::path config = dir_ / "bus.conf";
        const std::string text =
            "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
            "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
            "<busconfig><type>session</type><listen>unix:path=" + (dir_ / "bus").string() +
            "</listen><auth>EXTERNAL</auth><policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
            "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n";
        test::writeFile(config, Bytes(text.begin(), text.end()));
        test::endWithTest(daemon_);
        daemon_.setStandardOutputFile(QProcess::nullDevice());
        daemon_.setStandardErrorFile(QProcess::nullDevice());
        // With --nofork the daemon stays the process that was started here, so the destructor can
        // end it.
        daemon_.start("dbus-daemon", {"--config-file=" + qtPath(config), "--nofork", "--nopidfile"});
        // A started process is not yet a listening one. The socket's file shows that connecting
        // can work.
        ready_ = daemon_.waitForStarted(patienceMs) && QTest::qWaitFor([&] { return fs::exists(dir_ / "bus"); }, patienceMs);
    }
    ~PrivateBus() {
        // The connections are closed first, while the daemon is still there to close them with.
        for (const QString& name : names_) QDBusConnection::disconnectFromBus(name);
        daemon_.terminate();
        if (!daemon_.waitForFinished(patienceMs)) daemon_.kill();
    }
    bool ready() const { return ready_; }

    QDBusConnection connect(const QString& name) {
        // Kept for the destructor. Names have to differ within the process, since Qt hands back
        // the existing connection for a name already in use.
        names_ << name;
        return QDBusConnection::connectToBus("unix:path=" + qtPath(dir_ / "bus"), name);
    }

private:
    // Declared before the daemon and so destroyed after it: the folder holds the daemon's socket
    // and configuration.
    test::TempDir dir_;
    QProcess daemon_;
    bool ready_ = false;
    QStringList names_;
};

TEST(QtFileRevealer, TheFileManagerOnTheBusShowsTheFiles) {
    PrivateBus bus;
    ASSERT_TRUE(bus.ready());
    QDBusConnection service = bus.connect("file-manager");
    ASSERT_TRUE(service.isConnected());
    FileManager manager;
    ASSERT_TRUE(service.registerService("org.freedesktop.FileManager1"));
    ASSERT_TRUE(service.registerObject("/org/freedesktop/FileManager1", &manager, QDBusConnection::ExportAllSlots));
    // Catches a folder that would be opened by mistake, both to report it and to keep it off the
    // desktop.
    OpenedFolders opened;

    // A second connection, so the call goes through the bus as it does between two programs.
    QtFileRevealer revealer(bus.connect("program"));
    int unavailable = 0;
    revealer.reveal({"/tmp/导出/录音 1.wav", "/tmp/导出/b.wav"}, [&] { ++unavailable; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return !manager.shown.isEmpty(); }, patienceMs));
    EXPECT_EQ(manager.shown.front(),
              (QStringList{"file:///tmp/%E5%AF%BC%E5%87%BA/%E5%BD%95%E9%9F%B3%201.wav", "file:///tmp/%E5%AF%BC%E5%87%BA/b.wav"}));
    EXPECT_EQ(manager.startupIds.front(), "");
    // Time for a late fallback to show itself before its absence is checked.
    QTest::qWait(50);
    EXPECT_TRUE(opened.urls.isEmpty()) << "no folder is opened when the file manager answered";
    EXPECT_EQ(unavailable, 0);
}

// The process's PATH and browser settings for the test's length: a folder with no program in it,
// so that the desktop services find nothing to open a folder with.
class NoLauncher {
public:
    NoLauncher() {
        for (const char* name : {"PATH", "BROWSER", "DEFAULT_BROWSER"}) {
            // Whether the variable was set is kept beside its value, because qgetenv() gives an
            // empty array both for an unset and for an empty one.
            saved_.push_back({name, qgetenv(name), qEnvironmentVariableIsSet(name)});
            qunsetenv(name);
        }
        qputenv("PATH", QByteArray::fromStdString(empty_.path().string()));
    }
    ~NoLauncher() {
        for (const Saved& s : saved_) {
            if (s.set) {
                qputenv(s.name, s.value);
            } else {
                qunsetenv(s.name);
            }
        }
    }

private:
    struct Saved {
        const char* name;
        QByteArray value;
        bool set;
    };
    test::TempDir empty_;
    std::vector<Saved> saved_;
};

TEST(QtFileRevealer, WithoutAFileManagerTheFoldersAreOpenedOrTheCallerIsToldOnce) {
    struct Case {
        const char* what;
        bool busConnected;
        bool launcher;  // something opens folders
    };
    for (const Case c : {Case{"no file manager on the bus", true, true}, Case{"no bus at all", false, true},
                         Case{"no file manager and nothing to open a folder", true, false},
                         Case{"no bus and nothing to open a folder", false, false}}) {
        SCOPED_TRACE(c.what);
        PrivateBus bus;
        ASSERT_TRUE(bus.ready());
        std::optional<OpenedFolders> opened;
        std::optional<NoLauncher> noLauncher;
        if (c.launcher) {
            opened.emplace();
        } else {
            // Comes after the bus, whose daemon is looked up by name in the PATH that this
            // empties.
            noLauncher.emplace();
        }
        // No connection was ever made under that name, so the object is a disconnected one, which
        // stands for a session without a bus.
        QtFileRevealer revealer(c.busConnected ? bus.connect("program") : QDBusConnection("never-connected"));
        int unavailable = 0;
        revealer.reveal({"/tmp/a/1.wav", "/tmp/a/2.wav", "/tmp/b/3.wav", "/tmp/a/4.wav"}, [&] { ++unavailable; });
        // Ends with either outcome: the caller was told, or both folders were opened.
        EXPECT_TRUE(QTest::qWaitFor([&] { return unavailable > 0 || (opened && opened->urls.size() >= 2); }, patienceMs));
        QTest::qWait(50);
        if (c.launcher) {
            // Four files in two folders: each folder is opened once, in the order of its first
            // file, although /tmp/a comes up three times.
            EXPECT_EQ(opened->urls, (QList<QUrl>{QUrl("file:///tmp/a"), QUrl("file:///tmp/b")}));
            EXPECT_EQ(unavailable, 0) << "a folder was opened";
        } else {
            // Once for the whole request, not once for each of the two folders.
            EXPECT_EQ(unavailable, 1);
        }
    }
}

TEST(QtFileRevealer, NothingToRevealDoesNothing) {
    OpenedFolders opened;
    QtFileRevealer revealer(QDBusConnection("never-connected"));
    int unavailable = 0;
    // An empty list has no folder to open and is no failure either, even without a bus.
    revealer.reveal({}, [&] { ++unavailable; });
    QTest::qWait(20);
    EXPECT_TRUE(opened.urls.isEmpty());
    EXPECT_EQ(unavailable, 0);
}

}  // namespace
}  // namespace quenvale

#include "QtFileRevealerTest.moc"
