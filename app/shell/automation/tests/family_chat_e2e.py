#!/usr/bin/env python3
"""Two people in one family chat: the owner of a family and the person she invites.

    family_chat_e2e.py --vorla PATH --services PATH --system-bus PATH --out DIR [--slow N]
                       [--session-services PATH] [--member-display DISPLAY]

Two real vorla, each with temporary homes of its own, against one real vorla-local-services under
Xvfb, driven through their test driver sockets as the first-run test drives one. The owner signs
up, starts a family, invites the member's address and sets up the family host; the member opens
the invite link the owner's invite screen shows (as "Share link" hands it on), signs up with that
address and joins. The owner
starts a family chat from the home composer ("Private" switched to "Family") and sends; the
reply waits for her review and she shares it; the member sees the chat in her list, opens it and
sees the owner's message and its reply. Then both have the chat open at once: the owner asks
again and the member sees that message and its reply come in, without opening the chat again and
with no unread mark on the chat she reads; she answers right after the owner's reply, shares her
reply, and the owner sees her message and its reply come in the same way. (The stand-in's replies
name the question they answer, so each reply is told apart by its text.)
The owner moves a private chat with its reply to the family ("Move this chat to your family?",
"Move to family"): it is listed once, as the family's, and the member sees it with its message
and reply. Both quit, the stand-ins restart on their saved state, the owner starts again and
then the member, last; each opens the family chat at once (never "Setup needs attention") and
sees all of it. A screenshot of every step of each person goes to DIR/owner and DIR/member; a
failure names its step and person.

Run it under a display, e.g. `xvfb-run -a -s "-screen 0 1280x900x24" family_chat_e2e.py ...`;
--member-display puts the member's window on another display.
"""

import json
import os
import queue
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import first_run_e2e as e2e  # noqa: E402
from first_run_e2e import PIN, SELECTORS, StepFailed  # noqa: E402

OWNER_EMAIL = e2e.EMAIL
OWNER_NAME = e2e.NAME
# The address the owner's family step invites.
MEMBER_EMAIL = e2e.INVITEE
MEMBER_NAME = "Sam"
# None names a weekday: no reply brings a note.
OWNER_MESSAGE = "What should we cook tonight?"
OWNER_AGAIN = "Pizza on Friday for everyone?"
MEMBER_MESSAGE = "Shall we take the bikes to the lake?"
PRIVATE_MESSAGE = "Ideas for the vegetable garden"
REPLY_TEXT = "from the local runner"


def reply_to(message):
    """The stand-in's reply to a message names its opening words (at most six)."""
    return {"text": "You asked: \u201c%s\u201d." % " ".join(message.split()[:6]), "contains": True}

SELECTORS.update({
    # The audience chip of the home composer and of the chat's input bar
    # (app/components/qml/ComposerAudienceChip.qml); its word says "Private" or "Family".
    "audienceChip": {"name": "chatInputBarAudienceChip"},
    "audienceFamilyWord": {"name": "audienceWord", "text": "Family"},
    "audiencePrivateWord": {"name": "audienceWord", "text": "Private"},
    # The audience's alert ("Move this chat to your family?") and its buttons, by title.
    "audienceAlert": {"text": "Move this chat to your family?"},
    "moveChatOnly": {"text": "Move to family"},
    # A reply's draft that only its asker sees until she shares it.
    "draftOnly": {"text": "Only you can see this"},
    # The review of a family reply (app/chat/qml/SharedReplyReviewCard.qml) and its "Share".
    "shareReply": {"name": "sharedReplyShare"},
    # The invitation's sheet (app/family/qml/JoinHero.qml): its main and text buttons.
    "joinSheet": {"name": "joinSheet"},
    "joinHero": {"name": "joinHero"},
    "joinProminent": {"name": "joinProminentButton"},
    "joinAcknowledge": {"name": "joinAcknowledgment"},
    "sendFailure": {"name": "sendFailure"},
    # The invitee's family step ("Join Robin's family?"): "Join Robin's family", and "Check again"
    # while the owner's device lets her in (app/family/qml/FamilyStepScreen.qml).
    "familyJoin": {"name": "familyAction_joinInvite"},
    "familyCheckAgain": {"name": "familyAction_checkJoinAgain"},
    "ownerRow": {"name": "bubbleText", "text": OWNER_MESSAGE},
    "ownerAgainRow": {"name": "bubbleText", "text": OWNER_AGAIN},
    "memberRow": {"name": "bubbleText", "text": MEMBER_MESSAGE},
    "privateRow": {"name": "bubbleText", "text": PRIVATE_MESSAGE},
    "ownerReply": reply_to(OWNER_MESSAGE),
    "ownerAgainReply": reply_to(OWNER_AGAIN),
    "memberReply": reply_to(MEMBER_MESSAGE),
    "privateReply": reply_to(PRIVATE_MESSAGE),
    "ownerChat": {"name": "sidebarChatRow", "text": OWNER_MESSAGE, "contains": True},
    "privateChat": {"name": "sidebarChatRow", "text": PRIVATE_MESSAGE, "contains": True},
    # The unread mark of a sidebar row (app/chatlist/qml/ChatRowView.qml).
    "unreadMark": {"name": "chatRowUnread"},
    # The home's card in place of the composer when encrypted sync could not be prepared.
    "setupTrouble": {"text": "Setup needs attention"},
    "refreshFailed": {"text": "Could not refresh this conversation. Please try again."},
})


class Person(e2e.Run):
    """One of the two people: a vorla of its own (homes, driver socket, screenshots in its own
    folder) on the stand-ins the owner's run started."""

    def __init__(self, args, who, email, name, display=None):
        person = type(args)(**vars(args))
        person.out = os.path.join(args.out, who)
        super().__init__(person)
        self.who = who
        self.email = email
        self.name = name
        self.link = None
        if display:
            self.env["DISPLAY"] = display

    def begin(self, step):
        super().begin("%s: %s" % (self.who, step))

    def start_app(self, name):
        """As the first run starts it; the member's first start opens the invitation link."""
        sock = os.path.join(self.temp, "driver-%s.sock" % name)
        self.app_log = open(os.path.join(self.out, "vorla-%s.log" % name), "wb")
        command = [self.args.vorla, "--services", self.services_file, "--automation", sock]
        if self.link:
            command.append(self.link)
            self.link = None
        self.app = e2e.subprocess.Popen(command, stdout=self.app_log, stderr=e2e.subprocess.STDOUT, env=self.env,
                                        start_new_session=True)
        self.log("vorla of the %s started (%s); its output: %s" % (self.who, name, self.app_log.name))
        self.driver = self.connect(sock)

    # --- signing up -------------------------------------------------------------------------

    def sign_up(self, codes):
        """The story, the address and its mailed code, the name, the PIN and the terms."""
        self.begin("story")
        self.wait_for("story", 180)
        self.shot("story")
        self.walk_story()
        self.begin("email")
        self.wait_for("emailScreen")
        self.type_into("emailField", self.email)
        self.click_settled("emailSend", 30)
        self.begin("code")
        self.wait_for("codeScreen")
        code = codes(self.email)
        if self.find("codeManual"):
            self.click("codeManual")
        self.wait_until("the code's digits to show", lambda: self.find("codeDigits"))
        self.type_digits(code)
        self.begin("preferred name")
        self.type_into("nameField", self.name)
        self.click("nameSave")
        self.begin("PIN intro")
        self.pin_step("INTRO", 180)
        self.click("pinAcknowledge")
        # "Continue" is enabled by the acknowledgment: pressed once it stands still, and again
        # while the intro still shows.
        self.click_settled("pinContinue", 30)
        deadline = time.monotonic() + 60 * self.slow
        while self.prop("pinContent", "step") == "INTRO" and time.monotonic() < deadline:
            time.sleep(1)
            if self.prop("pinContent", "step") == "INTRO" and self.find("pinContinue"):
                self.click_settled("pinContinue", 30)
        self.begin("PIN create")
        self.pin_step("CREATE")
        self.type_digits(PIN)
        self.begin("PIN confirm")
        self.pin_step("CONFIRM")
        self.type_digits(PIN)
        self.wait_until("the PIN to be saved", lambda: self.prop("pinContent", "step") in (None, "DONE"), 300)
        if self.find("pinDone"):
            self.click("pinDone")
        self.begin("terms")
        self.wait_for("terms", 180)
        self.click("termsAgree")
        self.click("termsAge")
        self.shot("terms")
        self.click("termsContinue")

    # --- chatting ---------------------------------------------------------------------------

    def home(self):
        self.click("sidebarHome", 60)
        self.wait_for("homeView", 60)
        self.wait_for("feedComposer", 60)

    def choose_family(self):
        """The home composer's audience chip from "Private" to "Family"."""
        self.begin("family audience")
        self.wait_for("audienceChip", 60)
        if not self.find("audienceFamilyWord"):
            self.click("audienceChip", 30)
        self.wait_for("audienceFamilyWord", 60)
        self.shot("family-audience")

    def send_text(self, text, step):
        self.begin(step)
        self.type_into("composerText", text)
        self.click("send")
        self.wait_until("the composer to be empty again", lambda: self.prop("composerText", "text") != text, 30)
        self.wait_until("the sent row \"%s\"" % text, lambda: self.driver.ask(cmd="find", text=text).get("found"), 60,
                        describe=self.failure_text)
        self.shot("%s-sent" % step)

    def failure_text(self):
        found = self.find("sendFailure", props=["text"])
        return json.dumps(found["props"] if found else None)

    def share_reply(self, step, reply):
        """A family reply waits for its asker's review: "Share" publishes it, when the chat asks
        for it; then the reply `reply` (a selector key) shows to everyone."""
        self.begin("%s: review" % step)
        deadline = time.monotonic() + 180 * self.slow
        while not (self.find(reply) and not self.find("shareReply") and not self.find("draftOnly")):
            self.check_alive()
            if self.driver.ask(cmd="find", anywhere=True, **SELECTORS["shareReply"]).get("found"):
                self.reveal("shareReply", 30)
                self.shot("%s-review" % step)
                self.click("shareReply", 60)
            if time.monotonic() > deadline:
                raise StepFailed("the reply was not shared (then: %s)" % self.failure_text())
            time.sleep(0.5)
        self.shot("%s-shared" % step)

    def open_chat(self, key, step):
        self.begin(step)
        self.wait_until("the sidebar to list %s" % key, lambda: self.find(key) is not None, 180,
                        describe=lambda: json.dumps(self.driver.ask(cmd="find", props=["text"],
                                                                    **SELECTORS["sidebarChat"])))
        self.click(key, 30)

    def sees(self, keys, step, seconds=120):
        """The rows `keys` (messages and replies, by their text) in the shown chat, shown or
        scrolled above."""
        for key in keys:
            self.wait_until("%s in the chat" % key, lambda: self.find(key, anywhere=True) is not None, seconds,
                            describe=lambda: json.dumps({"refresh failed": self.find("refreshFailed") is not None,
                                                         "send failure": self.failure_text()}))
        self.shot(step)

    def sees_come_in(self, keys, step):
        """`keys` come into the chat already open, without opening it again; nothing says it could
        not be refreshed, and once they are in, the chat she reads is not marked unread."""
        self.begin(step)
        deadline = time.monotonic() + 120 * self.slow
        while not all(self.find(key) for key in keys):
            self.check_alive()
            if self.find("refreshFailed"):
                self.shot("%s-refresh-failed" % step)
                raise StepFailed("\"Could not refresh\" showed while waiting for %s" % ", ".join(keys))
            if time.monotonic() > deadline:
                raise StepFailed("%s did not come into the open chat (shown: %s)"
                                 % (", ".join(key for key in keys if not self.find(key)), self.failure_text()))
            time.sleep(0.5)
        self.wait_until("the chat she reads not to be marked unread", lambda: not self.find("unreadMark"), 10)
        self.shot(step)

    def listed_once(self, key, step):
        """The sidebar lists the chat `key` exactly once (a moved chat is gone from the private
        chats and listed as the family's)."""
        self.begin(step)
        self.wait_until("%s to be listed once" % key, lambda: self.count(key) == 1, 60,
                        describe=lambda: "listed %d times" % self.count(key))

    def opens_at_once(self, key, rows, step):
        """After a start: the chat `key` is listed and opens with `rows`, and the home never says
        that setup needs attention."""
        self.begin(step)
        deadline = time.monotonic() + 120 * self.slow
        while not self.find(key):
            self.check_alive()
            if self.find("setupTrouble"):
                self.shot("setup-trouble")
                raise StepFailed("the home says \"Setup needs attention\" after the start")
            if time.monotonic() > deadline:
                raise StepFailed("the sidebar did not list %s" % key)
            time.sleep(0.5)
        self.click(key, 30)
        self.sees(rows, step, 60)
        if self.find("setupTrouble"):
            raise StepFailed("the home says \"Setup needs attention\" after the start")


class FamilyChat(Person):
    """The owner's run: it starts the stand-ins and the buses, and the member beside it."""

    def __init__(self, args):
        super().__init__(args, "owner", OWNER_EMAIL, OWNER_NAME)
        self.member = Person(args, "member", MEMBER_EMAIL, MEMBER_NAME, args.member_display)
        self.put_aside = []
        self.invite_link = None

    def run(self):
        try:
            return self.run_with_stand_ins(self.steps, "the family chat")
        finally:
            self.member.stop_app()
            self.member.stop_session_bus()

    def failed(self, failure):
        super().failed(failure)
        if self.member.app is not None:
            self.member.step = self.step
            try:
                self.member.shot("FAILED")
            except (StepFailed, OSError, ValueError):
                pass
            self.member.print_app_log_tail()

    def code_for(self, address):
        """The newest sign-in code mailed to `address` (the others wait for their turn)."""
        deadline = time.monotonic() + 60 * self.slow
        while True:
            for index, (mail, code) in enumerate(self.put_aside):
                if mail == address:
                    del self.put_aside[index]
                    return code
            try:
                self.put_aside.append(self.codes.get(timeout=max(0.1, deadline - time.monotonic())))
            except queue.Empty:
                raise StepFailed("no sign-in code was mailed to %s" % address)

    def wait_for(self, key, seconds=90, **extra):
        found = super().wait_for(key, seconds, **extra)
        # The invite screen's link, as "Share link" hands it on, read once it shows.
        if key == "inviteShare" and self.invite_link is None:
            shown = self.driver.ask(cmd="find", name="inviteShareScreen", props=["link"])
            self.invite_link = (shown.get("props") or {}).get("link") if shown.get("found") else None
        return found

    def share_stand_ins(self):
        member = self.member
        member.services_file = self.services_file
        member.env["DBUS_SYSTEM_BUS_ADDRESS"] = self.env["DBUS_SYSTEM_BUS_ADDRESS"]
        # A session of her own: one application per session bus.
        if member.session_bus is None:
            member.start_session_bus()

    def founded_with_member(self):
        """The owner signs up, starts a family with the member invited and connects its host; the
        member opens the link, signs up with the invited address and joins. Returns the member."""
        self.share_stand_ins()
        self.start_app("first")
        self.sign_up(self.code_for)
        self.family_step()
        self.begin("main content")
        self.wait_until("the onboarding sheet to close", lambda: not self.find("onboardingSheet"), 120)
        self.host_setup()
        link = self.invite_link
        if not link:
            raise StepFailed("the invite screen showed no link")
        self.log("invitation link: %s" % link)
        member = self.member
        member.link = link
        member.start_app("first")
        self.join(member)
        return member

    def family_chat(self, text, step):
        """The owner's family chat from the home: her message and its shared reply."""
        self.home()
        self.choose_family()
        self.send_text(text, "owner's family %s" % step)
        if not self.find("chatCard"):
            self.click("sidebarChat", 30)
        SELECTORS["familyReply"] = reply_to(text)
        self.share_reply("owner's family %s reply" % step, "familyReply")

    def steps(self):
        member = self.founded_with_member()
        self.family_chat(OWNER_MESSAGE, "message")

        # The member opens it: the owner's message and its reply.
        member.open_chat("ownerChat", "family chat listed")
        member.sees(["ownerRow", "ownerReply"], "owner-message-seen")

        # Both have the chat open. The owner asks again; her message and its reply come into the
        # member's open chat.
        self.sees(["ownerRow", "ownerReply"], "chat-open")
        self.send_text(OWNER_AGAIN, "owner asks again")
        self.share_reply("owner's second reply", "ownerAgainReply")
        member.sees_come_in(["ownerAgainRow", "ownerAgainReply"], "owner's second message seen")

        # The member answers right after that reply; her message and its reply come into the
        # owner's open chat.
        member.send_text(MEMBER_MESSAGE, "member's message")
        member.share_reply("member's reply", "memberReply")
        self.sees_come_in(["memberRow", "memberReply"], "member's message seen")

        # A private chat with its reply moves to the family: listed once, and the member sees it.
        self.home()
        self.begin("private chat")
        if self.find("audienceFamilyWord"):
            self.click("audienceChip", 30)
        self.wait_for("audiencePrivateWord", 60)
        self.send_text(PRIVATE_MESSAGE, "private message")
        if not self.find("chatCard"):
            self.click("sidebarChat", 30)
        self.wait_until("the private reply", lambda: self.find("privateReply") is not None, 180)
        self.move_to_family()
        self.listed_once("privateChat", "moved chat listed once")
        member.open_chat("privateChat", "moved chat listed")
        member.sees(["privateRow", "privateReply"], "moved-chat-seen")
        member.listed_once("privateChat", "moved chat listed once for the member")

        # Both quit; the stand-ins restart on their saved state; the owner starts again, then the
        # member, last: each opens the family chat at once and sees all of it.
        member.quit()
        self.quit()
        self.restart_services()
        self.share_stand_ins()
        rows = ["ownerRow", "ownerAgainRow", "memberRow", "ownerReply", "ownerAgainReply", "memberReply"]
        for person in (self, member):
            person.begin("started again")
            person.start_app("second")
            person.wait_for("mainContent", 180)
            person.opens_at_once("ownerChat", rows, "family-chat-after-restart")
            person.open_chat("privateChat", "moved chat after the restart")
            person.sees(["privateRow", "privateReply"], "moved-chat-after-restart")
            person.listed_once("privateChat", "moved chat listed once after the restart")
        member.quit()
        self.quit()

    def join(self, member):
        """The member's first start: the invitation, the sign-up with the invited address, and
        the family she joins once the owner's device let her in."""
        member.begin("invitation")
        deadline = time.monotonic() + 600 * self.slow
        signed_up = False
        while not (member.find("mainContent") and not member.find("onboardingSheet")
                   and not member.find("joinHero")):
            member.check_alive()
            self.check_alive()
            if member.find("joinHero"):
                member.shot("invitation")
                if member.find("joinAcknowledge"):
                    member.click("joinAcknowledge", 30)
                if member.find("joinProminent") and (member.find("joinProminent") or {}).get("enabled"):
                    member.ask(cmd="click", **SELECTORS["joinProminent"])
            elif not signed_up and member.find("story"):
                member.sign_up(self.code_for)
                signed_up = True
            elif member.find("familyJoin"):
                member.shot("member-family-step")
                member.click("familyJoin", 30)
            elif member.find("familyCheckAgain"):
                member.shot("member-join-waiting")
                member.click("familyCheckAgain", 30)
            elif member.find("familyContinue"):
                member.shot("member-joined-step")
                member.click("familyContinue", 30)
            if time.monotonic() > deadline:
                member.shot("join-stuck")
                raise StepFailed("the member did not reach her main content after the invitation")
            time.sleep(0.5)
        member.shot("joined")
        # Her own connection to the family's host, when the composer offers it.
        deadline = time.monotonic() + 300 * self.slow
        while not member.find("inputBar"):
            member.check_alive()
            if member.find("hostCard"):
                member.host_setup()
                break
            if time.monotonic() > deadline:
                raise StepFailed("the member's composer showed neither the input bar nor the host card")
            time.sleep(0.5)

    def move_to_family(self):
        """The chat's audience chip, "Move this chat to your family?", "Move to family"."""
        self.begin("move to family")
        self.click("audienceChip", 30)
        self.wait_for("audienceAlert", 60)
        self.shot("move-question")
        self.click("moveChatOnly", 30)
        self.wait_until("the chat to be the family's", lambda: self.find("audienceFamilyWord") is not None, 120,
                        describe=self.failure_text)
        self.shot("moved")


def run_two_people(run, doc):
    """A run of two people's windows (`run`, a class of them) with its options, the first line of
    `doc` its description; its exit status."""
    parser = e2e.arguments(doc.splitlines()[0])
    parser.add_argument("--member-display", help="the X display of the member's window (default: the owner's)")
    parser.add_argument("--push-preview", help=e2e.argparse.SUPPRESS)
    args = parser.parse_args()
    args.share = None
    args.press_keys = None
    return run(args).run()


def main():
    return run_two_people(FamilyChat, __doc__)


if __name__ == "__main__":
    sys.exit(main())
