#pragma once

#include <optional>
#include <utility>

namespace velmora {

// The one seam through which tests answer a modal dialog, as a message box is told its next
// answer: the dialog's run() takes a queued answer instead of showing itself. Answer is what
// the dialog gives back; a default-made Answer (no colour, no look, no path) is Cancel. Dialog
// only keeps each dialog's queue apart.
template <typename Dialog, typename Answer> class NextAnswer {
public:
    static void setNextAnswer(Answer answer) { queued().emplace(std::move(answer)); }
    static void setNextCancel() { queued().emplace(); }
    static void clearNextAnswer() { queued().reset(); }
    static bool hasNextAnswer() { return queued().has_value(); }

protected:
    // The queued answer, used up by taking it; nullopt when the dialog must be shown.
    static std::optional<Answer> takeNextAnswer() { return std::exchange(queued(), std::nullopt); }

private:
    static std::optional<Answer>& queued() {
        static std::optional<Answer> answer;
        return answer;
    }
};

} // namespace velmora
