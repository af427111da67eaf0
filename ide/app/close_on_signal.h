#pragma once
// SIGTERM and SIGINT close the environment the way File > "Выход" does (its close query,
// questions included), instead of killing it with unsaved work or being lost on a library's
// handler. The handler only writes a byte to a pipe; the event loop reads it and closes.

#include <QObject>

#include <functional>
#include <memory>

class QSocketNotifier;

namespace vmo::ide {

class CloseOnSignal : public QObject {
    Q_OBJECT
public:
    // Installs the handlers (once per process); `close` runs in the event loop per signal.
    explicit CloseOnSignal(std::function<void()> close, QObject* parent = nullptr);
    ~CloseOnSignal() override;

private:
    std::function<void()> m_close;
    std::unique_ptr<QSocketNotifier> m_notifier;
};

} // namespace vmo::ide
