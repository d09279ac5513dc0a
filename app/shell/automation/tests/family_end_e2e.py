#!/usr/bin/env python3
"""Leaving a family and ending it: each person's personal chats stay theirs.

    family_end_e2e.py --vorla PATH --services PATH --system-bus PATH --out DIR [--slow N]
                      [--session-services PATH] [--member-display DISPLAY]

Two real vorla, each with temporary homes of its own, against one real vorla-local-services under
Xvfb, as the family chat test runs them: the owner signs up, starts a family, invites the member
and connects the family's host; the member joins by the invite link. Each sends a personal chat
("Private" on the home composer's audience chip) and the owner a family chat ("Family"), each
with its reply. Then the member's Settings, "Vodora & Devozovu", "Leave family", its
acknowledgment and "Leave family": her personal chat stays listed and opens with its message and
reply. Then the owner, alone in the family, "End family" the same way: the family chat leaves her
sidebar, her personal chat stays listed and opens. Both quit, the stand-ins restart on their
saved state, both start again and still see their personal chats. A screenshot of every step of
each person goes to DIR/owner and DIR/member; a failure names its step and person.

Run it under a display, e.g. `xvfb-run -a -s "-screen 0 1280x900x24" family_end_e2e.py ...`.
"""

import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import family_chat_e2e as family  # noqa: E402
import first_run_e2e as e2e  # noqa: E402
from first_run_e2e import SELECTORS  # noqa: E402

FAMILY_MESSAGE = family.OWNER_MESSAGE
# Neither names a weekday: no reply brings a note.
OWNER_PRIVATE = "Just me and my garden plans"
MEMBER_PRIVATE = "Only for me: the birthday present list"

SELECTORS.update({
    "familyChat": {"name": "sidebarChatRow", "text": FAMILY_MESSAGE, "contains": True},
    # The family section's departure row (app/family/qml/FamilySection.qml), by its title, and
    # the departure page (app/family/qml/LeaveFamilyContent.qml).
    "leaveRow": {"name": "familyDepartureButton", "text": "Leave family"},
    "endRow": {"name": "familyDepartureButton", "text": "End family"},
    "departureContent": {"name": "leaveFamilyContent"},
    "departureAcknowledge": {"name": "leaveFamilyAcknowledgment"},
    "departureConfirm": {"name": "leaveFamilyButton"},
})


def private_keys(text):
    """The selectors of a personal chat's sidebar row and of its message in the chat."""
    slug = "private:" + text
    # The row's title is made from the message and may be shortened.
    SELECTORS[slug + ":row"] = {"name": "sidebarChatRow", "text": text[:20], "contains": True}
    SELECTORS[slug + ":message"] = {"name": "bubbleText", "text": text}
    return slug + ":row", slug + ":message"


class FamilyEnd(family.FamilyChat):
    def run(self):
        try:
            return self.run_with_stand_ins(self.steps, "leaving and ending the family")
        finally:
            self.member.stop_app()
            self.member.stop_session_bus()

    def on(self, person, step):
        """`person` begins `step`; a failure names it, whoever's it is."""
        person.begin(step)
        self.step = person.step

    def private_chat(self, person, text, step):
        """A new chat from the home composer with the audience chip at "Private", and its reply."""
        person.home()
        self.on(person, step)
        if person.find("audienceFamilyWord"):
            person.click("audienceChip", 30)
        person.wait_for("audiencePrivateWord", 60)
        person.send_text(text, step)
        if not person.find("chatCard"):
            person.click("sidebarChat", 30)
        person.wait_until("the reply of the %s" % step, lambda: person.count("reply") >= 1, 180)
        person.shot(step.replace(" ", "-").replace("'", ""))

    def depart(self, person, row, step):
        """Settings, "Vodora & Devozovu", the departure row `row`, the acknowledgment and the
        page's button; the sheet closes."""
        self.on(person, step)
        person.click("sidebarSettings")
        person.wait_for("settingsMain", 60)
        person.click("settingsCloudSync")
        person.wait_for("cloudSyncView", 30)
        person.reveal(row, 120)
        person.wait_for(row, 30)
        person.shot("%s-row" % step.replace(" ", "-"))
        person.click(row, 30)
        person.wait_for("departureContent", 30)
        person.click("departureAcknowledge", 30)
        person.shot("%s-asked" % step.replace(" ", "-"))
        person.click("departureConfirm", 30)
        person.wait_until("the departure page to close", lambda: not person.find("departureContent"), 120)
        person.wait_until("the settings to close", lambda: not person.find("settingsSheet"), 60)

    def kept(self, person, text, step, gone=None):
        """The personal chat `text` listed (and `gone` not), and opened with its message and reply."""
        self.on(person, step)
        row, message = private_keys(text)
        rows = lambda: json.dumps(person.driver.ask(cmd="find", props=["text"], **SELECTORS["sidebarChat"]))
        if gone:
            person.wait_until("%s to leave the sidebar" % gone, lambda: person.find(gone) is None, 120, rows)
        person.wait_until("the sidebar to list the personal chat", lambda: person.find(row) is not None, 120, rows)
        person.shot("%s-listed" % step.replace(" ", "-"))
        person.click(row, 30)
        person.wait_until("its message in the chat", lambda: person.find(message) is not None, 60)
        person.wait_until("its reply in the chat", lambda: person.count("reply") >= 1, 60)
        person.shot("%s-open" % step.replace(" ", "-"))

    def steps(self):
        member = self.founded_with_member()
        # A family chat and a personal one of the owner's, a personal one of the member's.
        self.family_chat(FAMILY_MESSAGE, "chat")
        self.private_chat(self, OWNER_PRIVATE, "owner's personal chat")
        self.private_chat(member, MEMBER_PRIVATE, "member's personal chat")
        member.open_chat("familyChat", "family chat listed for the member")

        # The member leaves; the owner, alone, ends the family.
        self.depart(member, "leaveRow", "leave family")
        self.kept(member, MEMBER_PRIVATE, "member's personal chat after leaving", gone="familyChat")
        self.depart(self, "endRow", "end family")
        self.kept(self, OWNER_PRIVATE, "owner's personal chat after the end", gone="familyChat")

        # Both quit; the stand-ins restart on their saved state; both start again.
        member.quit()
        self.quit()
        self.restart_services()
        self.share_stand_ins()
        for person, text in ((self, OWNER_PRIVATE), (member, MEMBER_PRIVATE)):
            self.on(person, "started again")
            person.start_app("second")
            person.wait_for("mainContent", 180)
            self.kept(person, text, "personal chat after a start again", gone="familyChat")
        member.quit()
        self.quit()


def main():
    return family.run_two_people(FamilyEnd, __doc__)


if __name__ == "__main__":
    sys.exit(main())
