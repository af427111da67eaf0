#pragma once
// The five card-terminal libraries TBankPOS drives, one strategy each (PosType 0-4).

#include "devices/bank/ole_library.h"

namespace vmo::devices {

// 0: "ECRCommX.ECRLibSgn".
class EcrLibSgn : public OleLibrary {
public:
    using OleLibrary::OleLibrary;
    void setUp() override;
    bool connect() override;
    bool disconnect() override;
    bool deviceInfo() override;
    bool test() override { return false; }
    bool purchase(int amount, int extra, int merchant) override;
    bool xReport(int merchant) override;
    bool zReport(int merchant) override;
    int lastError() override;

private:
    const OutParameters& outParameters() const override;
    bool wait();
};

// 1: "ECRCommX.BPOS1Lib", the ECRCommX component.
class Bpos1Lib : public OleLibrary {
public:
    using OleLibrary::OleLibrary;
    void setUp() override;
    bool connect() override;
    bool disconnect() override;
    bool deviceInfo() override;
    bool test() override;
    bool purchase(int amount, int extra, int merchant) override;
    bool xReport(int merchant) override;
    bool zReport(int merchant) override;
    int lastError() override;

private:
    const OutParameters& outParameters() const override;
    bool wait();
    void readDetails();
};

// 2: the ActiveX control of AXECR98Lib, served as "AXECR98Lib.AxECRClass98"; its events
// OnMsgReceived and OnTrxComplete come from its member NextEvent ("MsgReceived:<text>",
// "TrxComplete:<code>", or empty) while the component waits.
class AxEcrControl : public OleLibrary {
public:
    using OleLibrary::OleLibrary;
    void setUp() override;
    bool connect() override;
    bool disconnect() override;
    bool deviceInfo() override;
    bool test() override;
    bool purchase(int amount, int extra, int merchant) override;
    bool purchaseReturn(int amount, const QString& rrn, const QString& voidRef, int merchant) override;
    int lastError() override;
    void beginOperation() override { m_completed = false; }

private:
    const OutParameters& outParameters() const override;
    bool wait();
    void takeEvents();
    bool payment(int amount, int merchant, bool refund);

    // The completion the control reported for the running operation; the code stays.
    bool m_completed = false;
    int m_completionCode = 0;
};

// 3: "BluePad50v2.Borica"; its answers are ";"-separated fields, field 2 the result code.
class BluePadBorica : public OleLibrary {
public:
    using OleLibrary::OleLibrary;
    void setUp() override;
    bool connect() override;
    bool disconnect() override;
    bool deviceInfo() override;
    bool test() override;
    bool purchase(int amount, int extra, int merchant) override;
    bool purchaseReturn(int amount, const QString& rrn, const QString& voidRef, int merchant) override;
    bool xReport(int merchant) override;
    bool zReport(int merchant) override;
    int lastError() override;

    // Field n (from 1) of an answer; an empty or missing field is "-1".
    static QString parseBlue(const QString& text, int n, QChar separator = QLatin1Char(';'));
    // The texts of its result codes.
    static QString errorBlue(const QString& code);

private:
    const OutParameters& outParameters() const override;
    bool result(const QString& text, const std::function<void()>& onSuccess);
};

// 4: "CardPay.PosApi"; the exchange of pos_send / pos_receive with its response parameters.
class CardPayPosApi : public OleLibrary {
public:
    using OleLibrary::OleLibrary;
    void setUp() override;
    bool connect() override;
    bool disconnect() override;
    bool deviceInfo() override { return false; }
    bool test() override { return true; }
    bool purchase(int amount, int extra, int merchant) override;
    bool xReport(int merchant) override;
    bool zReport(int merchant) override;

private:
    const OutParameters& outParameters() const override;
    bool exchange(const QString& action, int amount, bool payment);
    void readResponseParameters(int r);
};

} // namespace vmo::devices
