// fiscalole: the cloud fiscal automation server. Started by the session bus on the first
// CreateOleObject("fiscalole.xCheckbox") (--automation), by hand, or with a registration
// switch (--regserver, --unregserver, --regserverperuser, --unregserverperuser).
#include "fiscalole/core/checkbox.h"
#include "fiscalole/print/qt_receipt_sink.h"
#include "fiscalole/server/event_pumping.h"
#include "fiscalole/server/headless_interaction.h"
#include "fiscalole/server/registration.h"
#include "fiscalole/server/widget_interaction.h"
#include "fiscalole/server/xcheckbox_class.h"
#include "platform/automation/dbus_names.h"
#include "platform/base/paths.h"

#include <QApplication>
#include <QDBusConnection>
#include <QTimer>

#include <cstdio>
#include <memory>

using namespace vmo;
using namespace vmo::fiscal;

namespace {

// Decodes the arguments from the locale's 8-bit encoding without needing an application object,
// because main must know the mode before it can choose which kind of application to create. The
// program name in argv[0] is left out.
QStringList rawArguments(int argc, char** argv)
{
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    return args;
}

// Decides in order of precedence: an explicit VELMORA_UI wins, then an off-screen Qt platform,
// then the absence of a display. Any other VELMORA_UI value falls through to the later checks.
// With both variables unset and DISPLAY=":0", the result is false and windows are used.
bool wantsHeadless()
{
    const QString ui = qEnvironmentVariable("VELMORA_UI");
    if (ui.compare(QLatin1String("headless"), Qt::CaseInsensitive) == 0)
        return true;
    if (ui.compare(QLatin1String("widgets"), Qt::CaseInsensitive) == 0)
        return false;
    const QString platform = qEnvironmentVariable("QT_QPA_PLATFORM");
    if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal"))
        return true;
    // Both variables must be empty, so a Wayland session without an X display still gets windows.
    return qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

} // namespace

int main(int argc, char** argv)
{
    const ServerMode mode = parseServerMode(rawArguments(argc, argv));
    // Registration runs on a plain QCoreApplication, so the switches work from an installer or a
    // console without a display.
    if (mode != ServerMode::Serve && mode != ServerMode::Automation) {
        QCoreApplication app(argc, argv);
        QString message;
        const int rc = runRegistration(mode, QCoreApplication::applicationFilePath(), message);
        std::fprintf(rc ? stderr : stdout, "fiscalole: %s\n", qPrintable(message));
        return rc;
    }

    const bool headless = wantsHeadless();
    // Must come before QApplication is constructed, since that is when Qt loads the platform
    // plugin and would abort without a display. A platform the user has already chosen is kept.
    if (headless && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("fiscalole"));
    // Message boxes and the progress window come and go; without this, closing the last one would
    // end the server.
    QApplication::setQuitOnLastWindowClosed(false);

    FiscalSettings settings = FiscalSettings::load(Paths::executableDir());
    HttpOptions http;
    http.connectTimeout = settings.connectTimeout;
    http.totalTimeout = settings.requestTimeout;
    http.caFile = settings.caFile;
    CurlTransport curl(http);
    EventPumpingTransport transport(curl);
    RequestLog log(settings.logFolder);

    std::unique_ptr<UserInteraction> ui;
    if (headless)
        ui = std::make_unique<HeadlessInteraction>();
    else
        ui = std::make_unique<WidgetInteraction>();
    QtReceiptSink sink(
        settings, headless ? QtReceiptSink::Preview() : QtReceiptSink::Preview(&WidgetInteraction::preview));

    // Services holds plain pointers to the locals above. They are declared before the client so
    // that, destroyed in reverse order, they outlive it.
    TCheckbox::Services services;
    services.transport = &transport;
    services.ui = ui.get();
    services.sink = &sink;
    services.log = &log;
    services.wait = &waitProcessingEvents;
    TCheckbox client(services, settings);

    // Quit answers its caller first, then ends the program for every client.
    XCheckboxClass cls(client, *ui, [] { QTimer::singleShot(100, qApp, &QCoreApplication::quit); });
    const automation::DBusAddress address = automation::addressForProgId(XCheckboxClass::kProgId);
    automation::DBusAutomationServer::Options options;
    options.factoryPath = address.factoryPath;
    // A process started by the bus ends once it is unused; one started by hand keeps serving.
    options.exitWhenUnused = mode == ServerMode::Automation;
    automation::DBusAutomationServer server(QDBusConnection::sessionBus(), cls, options);
    QObject::connect(&server, &automation::DBusAutomationServer::unused, &app, &QCoreApplication::quit);
    if (!server.publish(address.busName)) {
        std::fprintf(stderr, "fiscalole: %s\n", qPrintable(server.errorText()));
        return 1;
    }
    // The session ended (the bus went away): so does the server.
    QTimer busWatch;
    QObject::connect(&busWatch, &QTimer::timeout, &app, [&] {
        if (!QDBusConnection::sessionBus().isConnected())
            QCoreApplication::quit();
    });
    // The connection is polled every 2000 ms, so the process can outlive the bus by about two
    // seconds.
    busWatch.start(2000);
    return app.exec();
}
