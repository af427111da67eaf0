/*
 * Takes the place of the cashier and the printer, so that code can run without either and be
 * checked by what it showed and printed. A test queues answers first, runs the code, then reads
 * the recorded vectors, which keep the order of the calls. The sink does the same for print jobs
 * and can be switched to fail.
 */
#pragma once
// A user who answers from a script and remembers everything shown to them.

#include "fiscalole/core/receipt_sink.h"
#include "fiscalole/core/report_grid.h"
#include "fiscalole/core/user_interaction.h"

#include <deque>
#include <optional>
#include <vector>

namespace vmo::fiscal::testing {

class ScriptedInteraction : public UserInteraction {
public:
    struct Message {
        QString title, text;
        Icon icon;
    };
    std::vector<Message> messages;
    std::vector<QString> questions;
    std::vector<QString> prompts;
    std::vector<ReportGrid> reports;
    std::vector<ProgressState> progress;
    std::deque<bool> yesNo; // answers in order; No when empty
    std::deque<std::optional<QString>> inputs; // cancel when empty

    void showMessage(const QString& title, const QString& text, Icon icon) override
    {
        messages.push_back({ title, text, icon });
    }
    bool askYesNo(const QString&, const QString& question) override
    {
        questions.push_back(question);
        if (yesNo.empty())
            return false;
        const bool a = yesNo.front();
        yesNo.pop_front();
        return a;
    }
    std::optional<QString> askText(const QString&, const QString& prompt, const QString&, bool) override
    {
        prompts.push_back(prompt);
        if (inputs.empty())
            return std::nullopt;
        // Copied before the pop, which destroys the queued element. A queued nullopt cancels just
        // as an empty queue does, which lets a script cancel between two answers.
        auto a = inputs.front();
        inputs.pop_front();
        return a;
    }
    void showProgress(const ProgressState& state) override { progress.push_back(state); }
    void showReport(const ReportGrid& grid) override { reports.push_back(grid); }

    QString lastMessage() const { return messages.empty() ? QString() : messages.back().text; }
};

class RecordingSink : public ReceiptSink {
public:
    std::vector<PrintJob> jobs;
    bool fail = false;
    void print(const PrintJob& job) override
    {
        // Thrown before recording, so jobs holds successful prints alone.
        if (fail)
            throw PrintError("the printer is out of paper");
        jobs.push_back(job);
    }
};

} // namespace vmo::fiscal::testing
