#pragma once

#include "console/kit/Prompter.h"

#include <QPointer>
#include <QWidget>

#include <vector>

namespace vigilex::test {

// A prompter for tests: records every alert instead of showing it; a test answers the pending ones.
class RecordingPrompter : public kit::Prompter
{
public:
    struct Shown
    {
        QPointer<QWidget> parent;
        kit::AlertRequest request;
        Answer onAnswer;
        bool answered = false;
    };

    void showAlert(QWidget *parent, const kit::AlertRequest &request, Answer onAnswer) override
    {
        m_shown.push_back(Shown{parent, request, std::move(onAnswer), false});
    }

    const std::vector<Shown> &shown() const { return m_shown; }
    const kit::AlertRequest &last() const { return m_shown.back().request; }
    bool empty() const { return m_shown.empty(); }

    // Answers the oldest unanswered alert with the button of `index` (-1: closed without a button).
    // Returns false when no alert waits.
    bool answer(int index)
    {
        for (Shown &shown : m_shown) {
            if (!shown.answered) {
                shown.answered = true;
                if (shown.onAnswer) {
                    shown.onAnswer(index);
                }
                return true;
            }
        }
        return false;
    }
    // Answers with the button titled `title`.
    bool answer(const QString &title)
    {
        for (const Shown &shown : m_shown) {
            if (!shown.answered) {
                return answer(static_cast<int>(shown.request.buttons.indexOf(title)));
            }
        }
        return false;
    }

private:
    std::vector<Shown> m_shown;
};

} // namespace vigilex::test
