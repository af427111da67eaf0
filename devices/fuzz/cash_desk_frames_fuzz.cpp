// Bytes from a scale and from a card terminal. The first byte picks the scale type (and the
// build); the rest goes in chunks the input chooses into the scale session, which must never
// throw, never report a weight with no answer behind it, and keep its buffer bounded; then
// into the ECR session, whose every frame must be answered by at most one reply of the desk
// and whose framer must keep its body bounded.

#include "devices/common/card_masking.h"
#include "devices/bank/ecr_session.h"
#include "devices/scales/scales_protocol.h"

#include <cstdint>
#include <cstdlib>

namespace {

class FuzzScalesHost : public vmo::devices::ScalesHost {
public:
    void writeToPort(const QByteArray&) override { }
    void resetPort() override { }
    void log(const QString&) override { }
    void error(const QString&) override { }
    int lastWeight() const override { return last; }
    void setLastWeight(int w) override { last = w; }
    int last = 0;
};

class FuzzEcrHost : public vmo::devices::EcrHost {
public:
    void write(const QByteArray& bytes) override { written += bytes.size(); }
    void log(const QString& text) override
    {
        // A whole test card number never reaches a log line.
        if (text.contains(QLatin1String("4111111111111111")))
            std::abort();
    }
    void error(const QString&) override { }
    void requestAmount(int& amount, int& discount, bool& apply) override
    {
        amount = 1250;
        discount = toggle ? 50 : 0;
        apply = (toggle = !toggle);
    }
    void requestOperation(vmo::devices::EcrOperation& op) override { op.apply = (toggle = !toggle); }
    void setTimerRunning(bool) override { }
    qsizetype written = 0;
    bool toggle = false;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray input(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    const int type = data[0] % 9;
    const auto profile = data[0] & 0x80 ? vmo::devices::ScalesProfile::Old : vmo::devices::ScalesProfile::Full;

    FuzzScalesHost scales;
    int64_t now = 0;
    vmo::devices::ScalesSession session(scales, [&] { return now; }, profile);
    session.setType(type);
    for (qsizetype i = 0; i < input.size();) {
        const qsizetype n = 1 + static_cast<unsigned char>(input[i]) % 23;
        if (input[i] == 0x7F)
            session.request();
        session.feed(input.mid(i, n));
        now += 500;
        i += n;
    }
    if (type == 0 && scales.last != 0)
        std::abort();

    FuzzEcrHost ecr;
    vmo::devices::EcrSession dialogue(ecr, [&] { return now; });
    dialogue.setPosType(1 + data[0] % 3);
    dialogue.setCodeOk(QStringLiteral("00;"));
    dialogue.setCodeError(QStringLiteral("05;"));
    qsizetype frames = 0;
    for (qsizetype i = 0; i < input.size();) {
        const qsizetype n = 1 + static_cast<unsigned char>(input[i]) % 37;
        const QByteArray chunk = input.mid(i, n);
        frames += chunk.count(vmo::devices::ecr::ETX) + chunk.count(vmo::devices::ecr::EOT) + 1;
        dialogue.feed(chunk);
        now += 60000;
        dialogue.tick();
        i += n;
    }
    // Each frame gets ACK, "!" or the amount frame (at most 2 + 12 + 1 + 3 + 12 + 2 + 3 bytes).
    if (ecr.written > frames * 40)
        std::abort();
    vmo::devices::maskCardsIn(QString::fromLatin1(input));
    vmo::devices::ecrLogText(input);
    return 0;
}
