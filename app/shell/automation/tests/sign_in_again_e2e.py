#!/usr/bin/env python3
"""Signing out and signing in again as the same person, on the same computer.

    sign_in_again_e2e.py --vorla PATH --services PATH --system-bus PATH --out DIR [--slow N]
                         [--session-services PATH]

A real vorla against a real vorla-local-services under Xvfb, as the first-run test runs them
(temporary homes, a session bus and a system bus of the run's own). The first run signs up (the
story, the address and its mailed code, the name, the PIN, the terms, the family step), sets up
the family host and sends a message, whose reply streams in and whose conversation the sidebar
lists under a title made from that message. Then Settings, whose footer reads the build's version
and number ("1.0.0 (N)"), "Sign out" and its "Sign out": the story again, the same address and its
newly mailed code, and the PIN entry ("Enter your PIN"). There the back arrow and "Cancel Sign In"
end the sign-in: the story shows again, and the address and a new code lead back to the PIN
entry. A wrong PIN typed there is sent once: "That PIN isn't right. 24 attempts left.", the
digits empty and nothing sent again by itself. Then the same PIN is accepted: the chats are
unlocked, the main content shows without the sign-up's steps, and the sidebar lists the earlier
conversation under its title, which opens with its message and reply. A PIN entry that says the
PIN can't be checked fails the run with its words. Screenshots of every step go to DIR.

Run it under a display, e.g. `xvfb-run -a -s "-screen 0 1280x900x24" sign_in_again_e2e.py ...`.
"""

import argparse
import json
import os
import queue
import re
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import first_run_e2e as e2e  # noqa: E402
from first_run_e2e import EMAIL, PIN, SELECTORS, StepFailed  # noqa: E402

# Not the PIN: one digit changed.
WRONG_PIN = PIN[:-1] + ("1" if PIN[-1] != "1" else "2")

# It names no weekday: its reply brings no note, and the home shows the chat card.
MESSAGE = "What should we cook tonight?"

SELECTORS.update({
    # The settings page's sign-out row and the sign-out page (app/settings/qml/SignOutView.qml).
    "settingsSignOut": {"name": "settingsSignOutRow"},
    "signOutView": {"name": "signOutView"},
    "signOutConfirm": {"name": "signOutConfirmButton"},
    # The PIN entry of a sign-in on a device that holds no keys of the account
    # (app/signin/qml/PinEntryScreen.qml), its page's headline and description
    # (AccountSetupPage.qml) and the wrong PIN's message.
    "pinEntry": {"name": "pinEntryScreen"},
    "pinEntryPage": {"name": "accountSetupPage"},
    "pinIncorrect": {"text": "That PIN isn\u2019t right", "contains": True},
    "pinIncorrectOnce": {"name": "codeEntryFeedbackError", "text": "That PIN isn\u2019t right. 24 attempts left."},
    "pinEntryStatus": {"name": "pinEntryStatus"},
    # The sheet's back arrow and the cancel confirmation's "Cancel Sign In".
    "flowBack": {"name": "composedFlowBackButton"},
    "cancelSignInAlert": {"name": "errorAlertTitle", "text": "Cancel sign in?"},
    "cancelSignIn": {"name": "errorAlertButton0"},
    # The settings footer.
    "versionLine": {"name": "settingsVersionLine"},
    # The conversation's row, under the title the runner made from its first message.
    "titledChat": {"name": "sidebarChatRow", "text": MESSAGE, "contains": True},
    "sentRow": {"name": "bubbleText", "text": MESSAGE},
})


class SignInAgain(e2e.Run):
    def run(self):
        return self.run_with_stand_ins(self.steps, "signing in again")

    def steps(self):
        self.start_app("first")
        self.onboarding()
        self.host_setup()
        self.first_conversation()
        self.sign_out()
        self.sign_in_again()
        self.cancel_sign_in()
        self.sign_in_again()
        self.wrong_pin()
        self.pin_entry()
        self.chats_back()
        self.quit()

    def first_conversation(self):
        """A message from the home composer; its reply; the sidebar lists it under its title."""
        self.begin("first conversation")
        self.wait_for("homeView", 60)
        self.wait_for("feedComposer", 60)
        self.click("newChat", 30)
        self.type_into("composerText", MESSAGE)
        self.click("send")
        self.wait_until("the composer to be empty again", lambda: self.prop("composerText", "text") != MESSAGE, 30)
        if not self.find("chatCard"):
            self.click("sidebarChat", 30)
        self.wait_for("chatCard", 30)
        self.wait_until("the reply to stream in", lambda: self.count("reply") >= 1, 180)
        self.wait_until("the sidebar to list it under its first message",
                        lambda: self.find("titledChat") is not None, 60,
                        describe=lambda: json.dumps(self.driver.ask(cmd="find", props=["text"], **SELECTORS["sidebarChat"])))
        self.shot("first-conversation")

    def sign_out(self):
        """Settings, "Sign out", and the sign-out page's "Sign out"."""
        self.begin("sign out")
        self.click("sidebarSettings")
        self.wait_for("settingsMain", 60)
        # The footer shows once the version has been read, a moment after the page opens: it is
        # brought into view again until it shows.
        def footer():
            self.reveal("versionLine", 30)
            return self.prop("versionLine", "text")
        self.wait_until("the settings footer to show the version", footer, 30)
        version = self.prop("versionLine", "text") or ""
        if not re.fullmatch(r"1\.0\.0 \([1-9][0-9]*\)", version):
            raise StepFailed("the settings footer reads \"%s\", not the version and build" % version)
        self.reveal("settingsSignOut", 30)
        self.click("settingsSignOut", 30)
        self.wait_for("signOutView", 30)
        self.shot("sign-out-page")
        self.click("signOutConfirm", 30)

    def sign_in_again(self):
        """The story again, the same address and the code mailed for it now."""
        self.begin("story again")
        # Every code mailed before this sign-in is spent.
        while True:
            try:
                self.codes.get_nowait()
            except queue.Empty:
                break
        self.wait_for("story", 180)
        self.shot("story-again")
        self.walk_story()
        self.begin("email again")
        self.wait_for("emailScreen")
        self.type_into("emailField", EMAIL)
        # The screen may still be sliding in from the story: the button is pressed once it
        # stands still.
        self.click_settled("emailSend", 30)
        try:
            address, code = self.codes.get(timeout=60 * self.slow)
        except queue.Empty:
            raise StepFailed("no sign-in code was mailed (the address's screen %s)"
                             % ("still shows" if self.find("emailScreen") else "went"))
        self.begin("code again")
        self.wait_for("codeScreen")
        if address != EMAIL:
            raise StepFailed("the code went to %s, not %s" % (address, EMAIL))
        if self.find("codeManual"):
            self.click("codeManual")
        self.wait_until("the code's digits to show", lambda: self.find("codeDigits"))
        self.type_digits(code)
        self.shot("code-again")

    def page(self):
        """The PIN entry's headline and description as shown."""
        found = self.find("pinEntryPage", props=["headline", "description"])
        return found["props"] if found else {}

    def await_pin_entry(self):
        self.wait_until("the PIN entry", lambda: self.page().get("headline") == "Enter your PIN", 180,
                        describe=lambda: json.dumps(self.page()))

    def cancel_sign_in(self):
        """The PIN entry's back arrow asks; "Cancel Sign In" ends the sign-in: the story shows."""
        self.begin("cancel sign in")
        self.await_pin_entry()
        self.click("flowBack", 30)
        self.wait_for("cancelSignInAlert", 30)
        self.shot("cancel-sign-in-asked")
        words = self.driver.ask(cmd="find", name="errorAlertMessage", props=["text"]).get("text")
        if words != "You can sign in again at any time.":
            raise StepFailed("the cancel confirmation says \"%s\"" % words)
        self.click("cancelSignIn", 30)
        self.wait_until("the sign-in to end on the story", lambda: self.find("story") and not self.find("pinEntry"), 60,
                        describe=lambda: json.dumps(self.page()))
        self.shot("cancelled-sign-in")

    def wrong_pin(self):
        """One wrong PIN: sent once, one attempt spent, the digits empty, nothing sent again."""
        self.begin("wrong PIN")
        self.await_pin_entry()
        self.type_digits(WRONG_PIN)
        self.wait_until("the wrong PIN's words", lambda: self.find("pinIncorrectOnce"), 120,
                        describe=lambda: json.dumps(self.driver.ask(cmd="find", props=["text"], name="codeEntryFeedbackError")))
        self.wait_until("the digits to be empty", lambda: self.prop("digitField", "text") == "", 30)
        self.shot("wrong-pin")
        # Were it sent again by itself, the next answer would count another attempt.
        time.sleep(2)
        if not self.find("pinIncorrectOnce"):
            raise StepFailed("the wrong PIN was sent again: %s"
                             % json.dumps(self.driver.ask(cmd="find", props=["text"], name="codeEntryFeedbackError")))
        if self.prop("digitField", "text") != "":
            raise StepFailed("the digits filled again")

    def pin_entry(self):
        """"Enter your PIN": the PIN set at the first sign-in unlocks the chats."""
        self.begin("PIN entry")
        self.await_pin_entry()
        self.shot("pin-entry")
        self.type_digits(PIN)
        self.begin("PIN checked")
        deadline = time.monotonic() + 300 * self.slow
        while self.find("pinEntry"):
            self.check_alive()
            page = self.page()
            if page.get("headline") not in (None, "Enter your PIN", "Unlocking your chats"):
                self.shot("pin-refused")
                raise StepFailed("the PIN entry says \"%s\": \"%s\"" % (page.get("headline"), page.get("description")))
            if self.find("pinIncorrect") and not self.find("pinIncorrectOnce"):
                raise StepFailed("the right PIN was refused as wrong")
            if time.monotonic() > deadline:
                raise StepFailed("the PIN entry did not end (then: %s)" % json.dumps(page))
            time.sleep(0.25)

    def chats_back(self):
        """The main content with no step of the sign-up; the earlier conversation listed under
        its title, and opened from the sidebar with its message and reply."""
        self.begin("chats back")
        deadline = time.monotonic() + 180 * self.slow
        while not (self.find("mainContent") and not self.find("onboardingSheet")):
            self.check_alive()
            for screen in ("nameField", "pinContent", "familyStep"):
                if self.find(screen):
                    raise StepFailed("signing in again showed %s" % screen)
            if self.find("terms"):
                raise StepFailed("signing in again asked for the terms again")
            if time.monotonic() > deadline:
                raise StepFailed("the main content did not come after the PIN")
            time.sleep(0.25)
        self.wait_until("the sidebar to list the earlier conversation", lambda: self.find("titledChat") is not None, 120,
                        describe=lambda: json.dumps(self.driver.ask(cmd="find", props=["text"], **SELECTORS["sidebarChat"])))
        self.shot("chats-back")
        self.click("titledChat", 30)
        self.wait_for("chatCard", 30)
        self.wait_until("the earlier message in the card", lambda: self.find("sentRow") is not None, 60)
        self.wait_until("the earlier reply in the card", lambda: self.count("reply") >= 1, 60)
        self.shot("earlier-conversation")


def main():
    parser = e2e.arguments(__doc__.splitlines()[0])
    parser.add_argument("--push-preview", help=argparse.SUPPRESS)
    args = parser.parse_args()
    args.share = None
    args.press_keys = None
    return SignInAgain(args).run()


if __name__ == "__main__":
    sys.exit(main())
