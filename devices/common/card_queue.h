#pragma once
// The skeleton both entrance queues share (first generation: TurnstileQueue, second: D24Queue):
// a list of card presentations visited by a pass on the queue timer, the script asked at each
// step, elapsed times on a monotonic clock, and the pass that ends at a removal. Each queue
// says what one item's steps are; this says how a pass runs them.
//
// A pass is skipped while another runs (a script handler may pump events inside a pass); it
// visits as many items as the queue held when it began; a handler that changes the queue under
// the visited item ends the pass; an empty queue at the end of a pass stops the timer.

#include "devices/common/card_masking.h"

#include <QObject>
#include <QString>
#include <QTime>

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

namespace vmo::devices {

// The card numbers of passages that no card opened: a door's exit button, and an opening the
// script asked for.
inline const QString kButtonCard = QStringLiteral("-2-2-2-2-2");
inline const QString kOpenCard = QStringLiteral("-1-1-1-1-1");
inline const QString kNoCardNumber = QStringLiteral("NOCARDNUMBER");

// A queue's card as a monitor record shows it: masked, unless it is one of the markers.
inline QString shownCard(const QString& card)
{
    return card == kButtonCard || card == kOpenCard || card == kNoCardNumber ? card : maskCard(card);
}

template <class Item>
class CardQueue {
public:
    using Clock = std::function<int64_t()>; // monotonic milliseconds
    using TimeOfDay = std::function<QTime()>;

    virtual ~CardQueue() = default;

    void setClock(Clock clock) { m_clock = std::move(clock); }
    const std::vector<std::unique_ptr<Item>>& items() const { return m_items; }
    bool timerRunning() const { return m_timerRunning; }
    bool busy() const { return m_busy; }

    // One pass over the queue (the timer's tick).
    void pass()
    {
        if (m_busy)
            return;
        m_busy = true;
        struct Clear {
            bool& flag;
            ~Clear() { flag = false; }
        } clear { m_busy };
        const int count = int(m_items.size());
        for (int i = 0; i < count && i < int(m_items.size()); ++i)
            if (visit(i, *m_items[size_t(i)]) == Visit::EndPass)
                return;
        if (m_items.empty() && m_timerRunning) {
            m_timerRunning = false;
            switchTimer(false);
        }
    }

protected:
    enum class Visit { Next, EndPass };

    CardQueue(Clock clock, TimeOfDay timeOfDay) : m_clock(std::move(clock)), m_timeOfDay(std::move(timeOfDay)) { }

    // The steps of one item in a pass.
    virtual Visit visit(int index, Item& item) = 0;
    // The script's answer (AResult) for the item at this step; false when no handler is
    // assigned. May throw.
    virtual bool askHost(Item& item, int index, int step, int& answer) = 0;
    virtual void reportError(const QString& text) = 0;
    // STACK: the item as a pass finds it.
    virtual void reportStack(const Item& item) = 0;
    virtual void switchTimer(bool on) = 0;
    virtual std::unique_ptr<QObject> newPicture(const QString& device) = 0;

    // A new item at the end of the queue: status NEW, created now, its picture filled.
    Item& append(std::unique_ptr<Item> item)
    {
        item->status = QStringLiteral("NEW");
        item->startTime = m_timeOfDay();
        item->startMs = m_clock();
        item->picture = newPicture(item->device);
        m_items.push_back(std::move(item));
        return *m_items.back();
    }

    // Asks the script: step 0 answers -1 and steps 1-3 answer 1 without a handler, and the
    // same when the handler fails ([05]). False when the handler changed the queue under the
    // item, which ends the pass.
    bool ask(int index, Item* item, int step, int& answer)
    {
        answer = step == 0 ? -1 : 1;
        try {
            int given = -1;
            if (askHost(*item, index, step, given))
                answer = given;
        } catch (const std::exception& e) {
            reportError(QStringLiteral("[05] ") + QString::fromUtf8(e.what()));
        } catch (...) {
            reportError(QStringLiteral("[05] unknown error"));
        }
        return still(index, item);
    }

    // A step that may end the item: STACK, then the script asked. True when the pass ends here:
    // the answer released the item (1, or with anyButZero any answer but 0), which is removed,
    // or the handler changed the queue.
    bool askToRelease(int index, Item* item, int step, int& answer, bool anyButZero = false)
    {
        reportStack(*item);
        if (!ask(index, item, step, answer))
            return true;
        if (anyButZero ? answer != 0 : answer == 1) {
            removeAt(index);
            return true;
        }
        return false;
    }

    // The item is still where the pass found it.
    bool still(int index, const Item* item) const { return index < int(m_items.size()) && m_items[size_t(index)].get() == item; }
    Visit removeAt(int index)
    {
        m_items.erase(m_items.begin() + index);
        return Visit::EndPass;
    }
    // More than this many whole seconds since the monotonic time given.
    bool elapsed(int64_t sinceMs, int seconds) const { return (m_clock() - sinceMs) / 1000 > seconds; }
    int64_t now() const { return m_clock(); }
    QTime timeOfDay() const { return m_timeOfDay(); }

    // A frame came: the timer runs from now on, and one pass runs at once.
    void startTimer()
    {
        if (m_timerRunning)
            return;
        m_timerRunning = true;
        switchTimer(true);
        pass();
    }

    std::vector<std::unique_ptr<Item>> m_items;

private:
    Clock m_clock;
    TimeOfDay m_timeOfDay;
    bool m_busy = false;
    bool m_timerRunning = false;
};

} // namespace vmo::devices
