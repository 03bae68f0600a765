#pragma once
// A question to a device that must not stop the window: its request is followed by the device's
// pause, and an unanswered try by more. AskOnLinkThread runs ask on the link's own thread, after
// every job posted to that link before it, over an answer the caller made and filled with what
// the question needs (the answer is the thread's alone until it comes back). The answer then
// comes back on the UI thread as message msg to hwnd, sent with lParam pointing to the answer,
// which lives while the message is handled. A window that is gone by then gets nothing.
//
// Every answer comes back once, in the order its link answered; the caller counts what it asked
// and takes each answer as it comes.
#include <memory>
#include <utility>

#include "device/DeviceLink.h"
#include "toolkit/UIlib.h"

template <class Answer, class Ask>
void AskOnLinkThread(DeviceLink& link, HWND hwnd, UINT msg, std::shared_ptr<Answer> answer,
                     Ask ask) {
    link.Post([answer = std::move(answer), hwnd, msg, ask = std::move(ask)](DeviceLink& device) {
        ask(device, *answer);
        PostUiTask([answer, hwnd, msg] {
            if (IsWindow(hwnd)) ::SendMessage(hwnd, msg, 0, reinterpret_cast<LPARAM>(answer.get()));
        });
    });
}
