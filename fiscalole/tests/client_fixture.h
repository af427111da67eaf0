/*
 * Builds the surroundings a client needs and lets a test steer them through the fixture's members.
 * A test calls start first: it launches the fake, fills the settings and ends by creating the
 * client. The other helpers rely on what start made. Time is under the test's control, since the
 * clock reads a member and waits are added up instead of slept.
 */
#pragma once
// A TCheckbox wired to the fake service over real HTTPS, a scripted user and a recording
// printer; every test gets its own fake, log folder and template folder.

#include "fiscalole/core/checkbox.h"
#include "fiscalole/tests/scripted_interaction.h"
#include "fiscalole/testsupport/fake_checkbox_service.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace vmo::fiscal::testing {

class ClientTest : public ::testing::Test {
protected:
    // timeoutMs and the fake's options are read here, so set them before the call. The clock can
    // be moved at any later point, because the lambdas read now on each use.
    void start(FakeCheckboxService::Options options = {})
    {
        fake = std::make_unique<FakeCheckboxService>(options);
        HttpOptions http;
        http.caFile = fake->caFile();
        http.totalTimeout = std::chrono::milliseconds(timeoutMs);
        transport = std::make_unique<CurlTransport>(http);
        log = std::make_unique<RequestLog>(dir.filePath(QStringLiteral("logs")), [this] { return now; });
        settings.url = fake->baseUrl();
        settings.journalFile = dir.filePath(QStringLiteral("state/pending.json"));
        // Very short polling limits let a test reach the end of the polling bound after few steps.
        settings.pollFirst = std::chrono::milliseconds(1);
        settings.pollLongest = std::chrono::milliseconds(5);
        settings.pollBound = std::chrono::milliseconds(50);
        settings.checkHost = QStringLiteral("check.example");
        settings.templateFolder = dir.path();
        QDir().mkpath(dir.filePath(QStringLiteral("56")));
        QFile t(dir.filePath(QStringLiteral("56/Fiscal.fr3")));
        t.open(QIODevice::WriteOnly);
        newClient();
    }

    // A fresh client with the same settings, as a new process of the server would have.
    void newClient()
    {
        // The fake, transport, log and journal path are kept, so a second client meets whatever
        // the first left on the service and in the journal file.
        TCheckbox::Services services;
        services.transport = transport.get();
        services.ui = &ui;
        services.sink = &sink;
        services.log = log.get();
        // Adds up the requested waits without sleeping. The sum is not reset for a new client.
        services.wait = [this](std::chrono::milliseconds ms) { waited += ms; };
        services.now = [this] { return now; };
        // The new client is constructed before the assignment destroys the old one, so both exist
        // for a moment.
        cb = std::make_unique<TCheckbox>(services, settings);
        cb->FCashMan = QStringLiteral("cashier");
        cb->FCashPassword = QStringLiteral("secret");
        cb->fprinter = QStringLiteral("POS58");
        cb->fusername = QStringLiteral("Іваненко І.");
        cb->fdepartment = QStringLiteral("Каса 1");
    }

    void openShift() { fake->setShiftStatus(QStringLiteral("OPENED")); }

    void addLine(const QString& code, const QString& name, double price, double qty, double discount = 0,
        const QString& tax = QStringLiteral("А"))
    {
        // Opens the buffer only when none is active, so successive calls add lines to the same
        // receipt.
        if (!cb->_DataIsActive())
            cb->_DataOpen();
        cb->_DataAddRecord(code, QString(), name, price, qty, discount, tax, QString(), QString(), QString());
    }

    QJsonObject lastBody(const QString& method, const QString& path) const
    {
        const auto list = fake->requests(method, path);
        // Takes the latest matching request. No request, or a body that is not a JSON object,
        // gives an empty object.
        return list.empty() ? QJsonObject() : QJsonDocument::fromJson(list.back().body).object();
    }

    // Declared first and so destroyed last: the client, log and fake are gone before the folder is
    // removed.
    QTemporaryDir dir;
    FiscalSettings settings;
    QDateTime now = QDateTime(QDate(2024, 1, 31), QTime(10, 0));
    int timeoutMs = 5000;
    std::chrono::milliseconds waited { 0 };
    std::unique_ptr<FakeCheckboxService> fake;
    std::unique_ptr<CurlTransport> transport;
    std::unique_ptr<RequestLog> log;
    ScriptedInteraction ui;
    RecordingSink sink;
    std::unique_ptr<TCheckbox> cb;
};

} // namespace vmo::fiscal::testing
