#!/usr/bin/env python3
"""A family's membership as it changes while both people have Vorla open.

    family_membership_e2e.py --vorla PATH --services PATH --system-bus PATH --out DIR [--slow N]
                             [--session-services PATH] [--member-display DISPLAY]

Two real vorla, each with temporary homes of its own, against one real vorla-local-services under
Xvfb, as the family chat test runs them: the owner signs up, starts a family, invites the member
and connects the family's host; the member joins by the invite link, sees the owner's family chat
and sends her own message there. Both quit and the stand-ins stop; the member starts while they
are down and opens the family chat, then they come back on their saved state and the owner starts:
the chat she opened fills with both messages by itself, her home never says "Setup needs attention", her sync finishes by itself once they answer (her Settings say
"Synced and encrypted") and her family chat opens with both messages. The owner signs in on her second computer (a third
vorla, her PIN) and sees the family chat. While every Vorla stays open: the owner removes the
member ("Remove from family") and the family chat leaves the member's sidebar and her open chat;
the owner invites her again (the host mails the link, her Vorla opens it) and she joins: the
family chat comes back to her sidebar without a press of "Check again"; she leaves ("Leave
family") and the owner's open family page says "1 of 5 people" without being opened again; the
owner, alone, ends the family ("End family") and the family chat leaves her second computer's
sidebar; she then starts a new family from the home's "Set up" and connects its host: the
composer's input bar comes. Each change has 30 s (times --slow) to reach the other window. A
screenshot of every step of each person goes to DIR/owner, DIR/member and DIR/second; a failure
names its step and person.

Run it under a display, e.g. `xvfb-run -a -s "-screen 0 1280x900x24" family_membership_e2e.py ...`.
"""

import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import family_chat_e2e as family  # noqa: E402
import family_end_e2e as ending  # noqa: E402
import first_run_e2e as e2e  # noqa: E402
from first_run_e2e import SELECTORS, StepFailed  # noqa: E402

SELECTORS.update({
    "setupNeedsAttention": {"text": "Setup needs attention"},
    "syncedAndEncrypted": {"text": "Synced and encrypted"},
    "memberOptions": {"name": "familyMemberOptions"},
    "removeEntry": {"text": "Remove from family"},
    "removeContent": {"name": "removeFamilyMemberContent"},
    "removeAcknowledge": {"name": "removeFamilyMemberAcknowledgment"},
    "removeConfirm": {"name": "removeFamilyMemberButton"},
    "oneOfFive": {"text": "1 of 5 people", "contains": True},
    "twoOfFive": {"text": "2 of 5 people", "contains": True},
    "inviteSend": {"name": "inviteCreateButton", "text": "Send invite"},
    "inviteSent": {"name": "inviteSentScreen"},
    "pinEntry": {"name": "pinEntryScreen"},
})


class FamilyMembership(ending.FamilyEnd):
    def __init__(self, args):
        super().__init__(args)
        # The owner's second computer: her account signed in with its PIN in homes of its own.
        self.second = family.Person(args, "second", family.OWNER_EMAIL, family.OWNER_NAME, args.member_display)

    def run(self):
        try:
            return self.run_with_stand_ins(self.steps, "a family's membership")
        finally:
            self.second.stop_app()
            self.second.stop_session_bus()
            self.member.stop_app()
            self.member.stop_session_bus()

    def failed(self, failure):
        super().failed(failure)
        second = self.second
        if second.app is not None:
            second.step = self.step
            try:
                second.shot("FAILED")
            except (StepFailed, OSError, ValueError):
                pass
            second.print_app_log_tail()

    def second_computer(self):
        """The owner signs in on her second computer: the story, her address and its code, her
        PIN; it lists the family chat."""
        second = self.second
        second.services_file = self.services_file
        second.env["DBUS_SYSTEM_BUS_ADDRESS"] = self.env["DBUS_SYSTEM_BUS_ADDRESS"]
        if second.session_bus is None:
            second.start_session_bus()
        second.start_app("first")
        self.on(second, "story")
        second.wait_for("story", 180)
        second.walk_story()
        self.on(second, "email")
        second.wait_for("emailScreen")
        second.type_into("emailField", second.email)
        second.click_settled("emailSend", 30)
        self.on(second, "code")
        second.wait_for("codeScreen")
        code = self.code_for(second.email)
        if second.find("codeManual"):
            second.click("codeManual")
        second.wait_until("the code's digits to show", lambda: second.find("codeDigits"))
        second.type_digits(code)
        self.on(second, "PIN entry")
        second.wait_for("pinEntry", 180)
        second.type_digits(e2e.PIN)
        self.on(second, "signed in")
        deadline = time.monotonic() + 300 * self.slow
        while not (second.find("mainContent") and not second.find("onboardingSheet") and not second.find("pinEntry")):
            second.check_alive()
            if second.find("terms"):
                second.click("termsAgree")
                second.click("termsAge")
                second.click("termsContinue")
            elif second.find("familyContinue"):
                second.click("familyContinue", 30)
            if time.monotonic() > deadline:
                second.shot("sign-in-stuck")
                raise StepFailed("the second computer did not reach its main content")
            time.sleep(0.5)
        second.open_chat("ownerChat", "the family chat on the second computer")
        second.sees(["ownerRow"], "second-family-chat")

    def settings_family(self, person, step):
        """Settings, "Vodora & Devozovu", its family section."""
        self.on(person, step)
        person.click("sidebarSettings")
        person.wait_for("settingsMain", 60)
        person.click("settingsCloudSync")
        person.wait_for("cloudSyncView", 30)
        person.reveal("familySection", 60)
        person.wait_for("familySectionHeader", 30)

    def close_settings(self, person):
        while person.find("settingsSheet"):
            person.click("settingsClose", 30)
            time.sleep(0.5)

    def mailed_invite(self, address):
        """The invitation link the family's host mailed to `address`, as the stand-ins print it."""
        deadline = time.monotonic() + 60 * self.slow
        while time.monotonic() < deadline:
            try:
                message = self.services_answers.get(timeout=1)
            except family.queue.Empty:
                continue
            if message.get("mail") == address and message.get("invite"):
                return message["invite"]
        raise StepFailed("no invitation was mailed to %s" % address)

    def timed(self, person, what, predicate, seconds=30):
        """Waits for `predicate` (a change another window made reaching this one) and logs how
        long it took."""
        start = time.monotonic()
        person.wait_until(what, predicate, seconds)
        self.log("%s: %s after %.1f s" % (person.who, what, time.monotonic() - start))

    def restarted(self, member):
        """Both quit and the stand-ins stop; the member starts while they are still down (as
        before the owner's scripts/run has them up again), then they come back and the owner
        starts: the member's home never says "Setup needs attention", and she opens the family
        chat once the services answer, without a press of anything."""
        member.quit()
        self.quit()
        self.begin("stand-ins stopped")
        origins = self.services_origins
        status = self.stop_services()
        if status != 0:
            raise StepFailed("vorla-local-services stopped with status %d" % status)
        self.on(member, "started while the stand-ins are down")
        member.start_app("second")
        member.wait_for("mainContent", 180)
        self.never_needs_attention(member, 15 * self.slow)
        member.shot("services-down")
        # She opens the family chat while her setup still waits for the services: the open chat
        # loads by itself once they answer, without being opened again.
        member.open_chat("ownerChat", "family chat opened while the stand-ins are down")
        self.start_services()
        if self.services_origins != origins:
            raise StepFailed("the stand-ins came back at other origins: %s, before %s"
                             % (family.json.dumps(self.services_origins), family.json.dumps(origins)))
        self.share_stand_ins()
        self.on(self, "started again")
        self.start_app("second")
        self.wait_for("mainContent", 180)
        self.open_chat("ownerChat", "family chat after the restart")
        self.sees(["ownerRow"], "family-chat-after-restart")
        self.on(member, "member's open family chat after the services came back")
        member.sees(["ownerRow", "memberRow"], "family-chat-loaded-while-open")
        # Her encrypted sync finishes by itself once the services answer (no "Return to setup"),
        # as its Settings page says; then the family chat opens at once.
        self.on(member, "member's sync after the services came back")
        member.click("sidebarSettings")
        member.wait_for("settingsMain", 60)
        member.click("settingsCloudSync")
        member.wait_for("cloudSyncView", 30)
        member.wait_for("syncedAndEncrypted", 90)
        member.shot("synced-after-restart")
        self.close_settings(member)
        self.on(member, "member's family chat after the services came back")
        member.opens_at_once("ownerChat", ["ownerRow", "memberRow"], "family-chat-after-restart")
        self.never_needs_attention(member, 10 * self.slow)
        member.wait_for("inputBar", 60)
        member.shot("member-after-restart")

    def never_needs_attention(self, person, seconds):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            person.check_alive()
            if person.driver.ask(cmd="find", anywhere=True, **SELECTORS["setupNeedsAttention"]).get("found"):
                person.shot("setup-needs-attention")
                raise StepFailed("the %s's home says \"Setup needs attention\"" % person.who)
            time.sleep(1)

    def remove(self, member):
        """The owner removes the member; the family chat leaves the member's sidebar while her
        Vorla stays open."""
        self.settings_family(self, "remove the member")
        self.reveal("memberOptions", 60)
        self.click("memberOptions", 30)
        self.click_settled("removeEntry", 30)
        self.wait_for("removeContent", 30)
        self.click("removeAcknowledge", 30)
        self.shot("remove-asked")
        self.click("removeConfirm", 30)
        self.wait_until("the removal page to close", lambda: not self.find("removeContent"), 120)
        self.shot("removed")
        self.close_settings(self)
        self.on(member, "the family chat leaves the removed member's sidebar")
        self.timed(member, "the family chat to leave her sidebar and her open chat",
                   lambda: member.find("ownerChat") is None and member.find("ownerRow") is None)
        member.shot("removed-member")

    def invite_again(self, member):
        """The owner's "Add someone" in the family section: the new link, as "Share link" hands
        it on, opened by the member's running Vorla; she joins from the invitation's sheet. The
        family chat comes back to her sidebar without a press of "Check again"."""
        self.settings_family(self, "invite the member again")
        self.reveal("familyAddSomeoneRow", 60)
        self.click("familyAddSomeoneRow", 30)
        self.wait_for("inviteScreen", 60)
        self.type_into("inviteField", family.MEMBER_EMAIL)
        # With the family's host connected, the host e-mails the link: "Send invite".
        self.click("inviteSend")
        self.wait_for("inviteSent", 120)
        self.shot("invited-again")
        link = self.mailed_invite(family.MEMBER_EMAIL)
        self.click("inviteDone")
        self.close_settings(self)
        self.on(member, "the new invitation")
        member.second_start(link)
        member.wait_for("joinHero", 120)
        member.shot("invitation-again")
        if member.find("joinAcknowledge"):
            member.click("joinAcknowledge", 30)
        member.click("joinProminent", 60)
        self.on(member, "joined again")
        self.timed(member, "the family chat to come back to her sidebar without a press of \"Check again\"",
                   lambda: member.find("ownerChat") is not None)
        member.shot("joined-again")

    def leave_seen(self, member):
        """The member leaves while the owner's family section is open: it says "1 of 5 people"
        without being opened again."""
        self.settings_family(self, "the owner's family page")
        self.wait_for("twoOfFive", 60)
        self.shot("family-page-two")
        self.depart(member, "leaveRow", "leave family")
        self.on(self, "the owner's family page after the member left")
        self.timed(self, "the family page to say 1 of 5 people", lambda: self.find("oneOfFive") is not None)
        self.shot("family-page-one")
        self.close_settings(self)

    def founded_again(self):
        """The owner ends the family, alone in it: the family chat leaves the sidebar of her
        second computer while it runs. She sets one up again from the home."""
        self.depart(self, "endRow", "end family")
        second = self.second
        self.on(second, "the ended family's chat leaves the second computer")
        self.timed(second, "the family chat to leave the sidebar", lambda: second.find("ownerChat") is None)
        second.shot("ended-on-the-second")
        self.home()
        self.on(self, "a new family")
        self.host_setup()

    def steps(self):
        member = self.founded_with_member()
        self.family_chat(family.OWNER_MESSAGE, "message")
        member.open_chat("ownerChat", "family chat listed")
        member.sees(["ownerRow", "ownerReply"], "owner-message-seen")
        member.send_text(family.MEMBER_MESSAGE, "member's message")
        member.share_reply("member's reply", "memberReply")
        self.restarted(member)
        self.second_computer()
        self.remove(member)
        self.invite_again(member)
        self.leave_seen(member)
        self.founded_again()
        self.second.quit()
        member.quit()
        self.quit()


def main():
    return family.run_two_people(FamilyMembership, __doc__)


if __name__ == "__main__":
    sys.exit(main())
