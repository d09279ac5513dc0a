#!/usr/bin/env python3
"""The whole first run: a real vorla against a real vorla-local-services.

    first_run_e2e.py --vorla PATH --services PATH --system-bus PATH --out DIR [--slow N]
                     [--share PATH] [--push-preview PATH] [--session-services PATH]

Starts the stand-ins on a temporary state directory and the application with temporary
HOME and XDG homes (nothing of the user's is read or written), on a session bus of the run's own
(with vorla-session-services' push distributor and notification server),
and drives the application through its test driver's socket (--automation): the story (in the
onboarding sheet, over the loading view), sign-in with a new address and the mailed code, the preferred name, the PIN (intro, create, confirm),
the terms, the family step, the main content once the sheet has closed, the host card and its action, the first message and its streamed
reply, after which the sidebar lists the conversation, the list rests at its newest end with no "Scroll to bottom" button and the
chip of the reply's thought opens the "Reasoning" sheet with the thought's text, which "Close
details" closes; "Rename Chat…" from the "Chat" menu and "Save" put the new name in the chat
view's header; rating the reply down and "Report a problem" open the "Report response" sheet,
which "Close" closes; Settings from the sidebar shows the account card (the address and the
preferred name, each row opening its "Edit Email" or "Edit Preferred Name" page with the value in
its field), the legal pages, and "Vodora & Devozovu" with the family section (the user's own row,
the invitee's, "Add someone"), the "Family host" page its host row opens ("Answers for you in"),
the devices and the activity pages; then
quits, stops the stand-ins and starts them again on their saved state (as each start of
scripts/run does), and starts again on the same state, where the chat view follows the loading
view at once with no flow sheet and no host card,
the sidebar still lists the conversation and selecting it shows it, and a second message gets
its reply; then a third message is sent and the
application killed (SIGKILL) at once and started again on the same state, where it is signed
in and the stand-ins' history of that conversation holds the message and its reply (the runner
ends the turn on its own); a message of 20,000 characters is typed key by key, sent whole
to the runner and answered (the application's resident size is logged). The first message names
a weekday: the runner answers it with a held note, and the home showing it asks the notification
question, which "Turn on notifications" answers (the application registers with the push
distributor). With the application quit at the end, the backend stand-in relays a push whose
sealed preview vorla-push-preview opens and posts as a notification, and its "default" action
starts the application through the bus at that conversation. No line of the application's
output may report a ReferenceError or TypeError of a QML file: the run fails naming each. A screenshot of every
step goes to DIR (named in the output); a failure names its step and saves a screenshot too.

Run it under a display, e.g. `xvfb-run -a -s "-screen 0 1280x900x24" first_run_e2e.py ...`.
"""

import argparse
import json
import os
import queue
import re
import shlex
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time

# What each step looks for, by object name where the screens give one and by shown text where
# the texts are known. A selector is what the driver's "find" takes: {"name": ...} or
# {"text": ..., "contains": bool}. Adjust here when a screen changes.
# settings: the address the account card shows once signed in (EMAIL below).
EMAIL_SHOWN = "first-run@example.test"
# The preferred name given at sign-in and the address the family step invites, as the settings
# pages show them.
NAME = "Robin"
INVITEE = "sam@example.test"

SELECTORS = {
    # The loading view the window shows before the root coordinator's first state (not made under
    # the onboarding sheet); the main content (app/shell/window/qml/MacRootView.qml: the sidebar beside
    # the home screen) once it ends.
    "loading": {"name": "loadingView"},
    "mainContent": {"name": "mainContent"},
    "homeView": {"name": "homeView"},
    # stickies: the home's notes (app/home/qml/HomeNotes.qml) and its waiting pill.
    "homeNotes": {"name": "homeNotes"},
    "homeWaitingPill": {"name": "homeWaitingPill"},
    "feedView": {"name": "feedView"},
    # The home feed (app/home/qml/FeedView.qml): the empty home before any note, a note's sticky,
    # the note screen it opens and the home's Back button; the chat card's close button.
    "feedEmptyHome": {"name": "feedEmptyHome"},
    "feedSticky": {"name": "feedSticky"},
    "noteFocusView": {"name": "noteFocusView"},
    "homeBack": {"name": "homeBackButton"},
    "chatClose": {"name": "chatHeaderCloseButton"},
    "mainSidebar": {"name": "mainSidebar"},
    # The flow sheets over the window (app/rootflow/qml/RootFlowSheets.qml): each sheet's content.
    "onboardingSheet": {"name": "onboardingSheetContent"},
    # The onboarding story (app/onboarding/qml/OnboardingStoryView.qml).
    "story": {"name": "storyNextButton"},
    "storyNext": {"name": "storyNextButton"},
    # Screens are known by an item of their own: a screen's root takes the name its user gives.
    # E-mail sign-in (app/signin/qml/EmailAuthView.qml, EmailTextInput.qml).
    "emailScreen": {"name": "emailAuthSend"},
    "emailField": {"name": "emailTextInputField"},
    "emailSend": {"name": "emailAuthSend"},
    # The code (app/signin/qml/EmailVerificationView.qml; the digits' field in the UI kit).
    "codeScreen": {"name": "verificationHandoffCard"},
    "codeManual": {"name": "verificationManual"},
    "codeDigits": {"name": "verificationDigits"},
    "digitField": {"name": "codeField"},
    # The preferred name (app/signin/qml/PreferredNameContent.qml).
    "nameField": {"name": "preferredNameField"},
    "nameSave": {"name": "preferredNameSave"},
    # The PIN setup (app/signin/qml/PinSetupContent.qml, named "pinSetupPage" where
    # PinSetupView.qml places it): its "step" is IDLE, INTRO, CREATE, CONFIRM, SAVING or DONE.
    "pinContent": {"name": "pinSetupPage"},
    "pinAcknowledge": {"name": "pinSetupAcknowledgment"},
    "pinContinue": {"name": "pinSetupContinue"},
    "pinDigits": {"name": "pinSetupDigits"},
    "pinDone": {"name": "pinSetupDone"},
    # The terms (app/onboarding/qml/LegalAcknowledgmentView.qml).
    "terms": {"name": "legalAgreement"},
    "termsAgree": {"name": "legalAgreement"},
    "termsAge": {"name": "legalAge"},
    "termsContinue": {"name": "legalContinue"},
    # The onboarding family step (app/family/qml/FamilyStepView.qml): its headline, "Start a
    # family", the member card with the user's own row and "Add someone", an invitee's row with its
    # status and chip, "Continue".
    "familyStep": {"name": "familyStepView"},
    "familyHeadline": {"text": "Who\u2019s in your home?"},
    "familyStart": {"name": "familyAction_createFamily"},
    "familyCard": {"name": "familyMemberCard"},
    "familySelf": {"name": "familyPerson_self"},
    "familyYou": {"name": "familyPersonDetail", "text": "You"},
    "familyAdd": {"name": "familyAddSomeoneButton"},
    "familyInvitedDetail": {"name": "familyPersonDetail", "text": "Invite sent"},
    "familyPending": {"name": "familyPersonPending"},
    "familyContinue": {"name": "familyAction_continueOnboarding"},
    # The invite screens in the family step's sheet (app/family/qml/InviteView.qml): the address
    # field, "Create invite link", the share screen's headline, "Done".
    "inviteScreen": {"name": "inviteEmailField"},
    "inviteField": {"name": "emailTextInputField"},
    "inviteCreate": {"name": "inviteCreateButton", "text": "Create invite link"},
    "inviteShare": {"text": "Send them your invite link"},
    "inviteDone": {"name": "inviteDoneButton"},
    # The composer bar's blocker card (app/composer/bar/qml/ComposerActionCard.qml): any card, its
    # title, and its primary button (the host's fix: "Set up" without a family, "Connect" once the
    # family step started one).
    "hostCard": {"name": "composerActionCard"},
    "hostCardTitle": {"name": "composerActionCardTitle"},
    "hostAction": {"name": "composerActionCardAction"},
    "hostFailed": {"text": "That didn\u2019t finish. Try again."},
    # The chat view: the input bar (app/composer/ChatInputBar.qml), the sent row, the reply.
    "inputBar": {"name": "chatInputBar"},
    "composerText": {"name": "composerTextArea"},
    "send": {"name": "chatInputBarSend"},
    "reply": {"text": "from the local runner", "contains": True},
    # The sidebar's chat rows and its "New chat" button (app/sidebar/qml/MacChatSidebarContent.qml).
    "sidebarChat": {"name": "sidebarChatRow"},
    "newChat": {"name": "macSidebarNewChatButton"},
    # The home screen's chat card (app/home/qml/HomeChat.qml) and the composer bar under the feed.
    "chatCard": {"name": "homeChat"},
    # quickchat: the panel's content (app/shell/quickchat/qml/MacQuickChatView.qml).
    "quickChatView": {"name": "macQuickChatView"},
    "feedComposer": {"name": "feedComposerBar"},
    # The message list (app/chat/qml/ChatMessageList.qml) and its "Scroll to bottom" button.
    "messageList": {"name": "chatMessageList"},
    "scrollToBottom": {"name": "scrollToBottomButton"},
    # A document attachment's tile (app/composer/AttachmentDocumentTile.qml).
    "documentTile": {"name": "attachmentDocumentTile"},
    # The reply's tool trail (app/reply/qml/QuibReceiptChip.qml) and the receipt details sheet
    # (QuibReceiptDetails.qml): the chip of the reply's thought, the sheet's title and the
    # thought's text (the local runner thinks "Looking at the question."), its close button.
    "receiptChip": {"name": "quibReceiptChip"},
    "detailsSheet": {"name": "quibReceiptDetails"},
    "reasoningTitle": {"text": "Reasoning"},
    "reasoningText": {"name": "receiptReasoningText", "text": "Looking at the question.", "contains": True},
    "closeDetails": {"text": "Close details"},
    # The chat view (app/chat/screen): the menu bar's "Chat" menu and its "Rename Chat…", the
    # rename alert's field and "Save" (app/chatlist/qml/ChatListAlert.qml), the header's title.
    "chatView": {"name": "chatView"},
    "chatMenu": {"text": "Chat"},
    # toasts
    "deleteEntry": {"text": "Delete Chat\u2026"},
    "deleteConfirm": {"name": "chatListAlertConfirm", "text": "Delete"},
    "toastDeleted": {"name": "toastMessage", "text": "Conversation deleted"},
    "toastUndo": {"text": "Undo"},
    "toastRestored": {"name": "toastMessage", "text": "Conversation restored"},
    "renameEntry": {"text": "Rename Chat\u2026"},
    "renameTitle": {"name": "chatListAlertTitle", "text": "Rename Chat"},
    "renameField": {"name": "chatListAlertField"},
    "renameSave": {"name": "chatListAlertConfirm", "text": "Save"},
    "headerTitle": {"name": "macChatHeaderTitle"},
    # The reply's action bar (app/chat/qml/MessageActionBar.qml): rating it down offers
    # "Report a problem", which opens the feedback sheet (app/chat/qml/FeedbackSheet.qml) in its
    # report mode, closed with its "Close".
    "rateDown": {"name": "notHelpfulButton"},
    "reportProblem": {"name": "reportProblemButton"},
    "reportTitle": {"text": "Report response"},
    "reportClose": {"name": "modalHeaderBack"},
    # settings: the sheet from the sidebar, the account card's address, the legal page, the
    # software notices, a page's own back control and the main page's "Close settings".
    "sidebarSettings": {"name": "sidebarDestination_settings"},
    "settingsSheet": {"name": "settingsSheetContent"},
    # notify: the notification question's sheet content (app/settings/qml/PushPermissionContent.qml).
    "pushPermissionContent": {"name": "pushPermissionContent"},
    "pushPermissionEnable": {"name": "pushPermissionEnableButton"},
    "sidebarHome": {"name": "sidebarDestination_home"},
    "settingsMain": {"name": "settingsMainView"},
    "settingsAccountEmail": {"name": "settingsCard_title", "text": EMAIL_SHOWN},
    # account: the account card's rows (app/settings/qml/SettingsMainView.qml), the address's
    # "Edit Email" page and its field (app/signin/qml/EditEmailView.qml), the preferred name's
    # "Edit Preferred Name" page and its field (app/signin/qml/PreferredNameContent.qml).
    "settingsAccountCard": {"name": "settingsAccountCard"},
    "settingsEmailRow": {"name": "settingsEmailRow", "text": EMAIL_SHOWN},
    "settingsNameRow": {"name": "settingsPreferredNameRow", "text": NAME},
    "editEmailView": {"name": "editEmailView"},
    "editEmailField": {"name": "editEmailField"},
    "editNamePage": {"name": "preferredNameScaffold"},
    "editNameField": {"name": "preferredNameField"},
    "settingsLegal": {"name": "settingsLegalRow"},
    "legalView": {"name": "legalView"},
    "legalThirdParty": {"name": "legalThirdPartyRow"},
    "noticesList": {"name": "thirdPartyNoticesList"},
    "settingsBack": {"name": "modalHeaderBack"},
    "settingsClose": {"name": "modalHeaderBack"},
    # connectors: the sidebar's Connectors row opens the connectors sheet
    # (app/connectors/qml/ConnectorsView.qml), whose catalogue rows are named by connector id;
    # its header's close button closes it.
    "sidebarConnectors": {"name": "sidebarDestination_connectors"},
    "connectorsScreen": {"name": "connectorsView"},
    "connectorsEmptyDetail": {"name": "connectorsEmptyDetail"},
    "connectorsClose": {"name": "modalHeaderBack"},
    # securitypages: the main page's sync row opens "Vodora & Devozovu" (app/family/qml/CloudSyncView.qml)
    # with its status header and security card; its "Devices" and "Activity" rows open the
    # devices and activity pages (app/settings/qml/DevicesView.qml, AccessActivityView.qml).
    "settingsCloudSync": {"name": "settingsCloudSyncRow"},
    "cloudSyncView": {"name": "cloudSyncView"},
    "syncStatusHeader": {"name": "syncStatusHeaderStatus"},
    "onlyThisDevice": {"text": "Only this device"},
    "securityDevices": {"name": "securityDevicesRow"},
    "devicesView": {"name": "devicesView"},
    "thisDevice": {"text": "This device"},
    "securityActivity": {"name": "securityActivityRow"},
    "accessActivityView": {"name": "accessActivityView"},
    # family: the family section of the same page (app/family/qml/FamilySection.qml): its header
    # "Family" with "N of 5 people", the user's own row (the preferred name over "You"), the
    # invitee's row, "Add someone"; its "Family host" row opens the family host page
    # (app/family/qml/RunnerSettingsView.qml) with its status header and, once the host answers,
    # "Answers for you in".
    "familySection": {"name": "familySection"},
    "familySectionHeader": {"name": "familySectionHeader", "text": "Family"},
    "familyCapacity": {"text": "of 5 people", "contains": True},
    "familyMemberSelf": {"name": "settingsRowTitle", "text": NAME},
    "familyMemberYou": {"name": "settingsRowSubtitle", "text": "You"},
    "familyInvitee": {"name": "settingsRowTitle", "text": INVITEE},
    "familyAddSomeoneRow": {"name": "familyAddSomeone"},
    "familyHostRow": {"name": "familyHostRow"},
    "runnerSettingsView": {"name": "runnerSettingsView"},
    "runnerSettingsHeader": {"name": "runnerSettingsHeader"},
    "runnerSettingsReady": {"name": "runnerSettingsReady"},
    "runnerAnswersFor": {"text": "Answers for you in"},
}

# The sheets a start of a signed-in user never shows.
FLOW_SHEETS = ("onboardingSheetContent", "loginSheetContent", "legalUpdateSheetContent", "appUpdateSheetContent",
               "settingsSheetContent")

EMAIL = "first-run@example.test"
PIN = "135790"
# It names a weekday: the local runner answers it with a held note for the evening before.
FIRST_MESSAGE = "Dentist Thursday at 3"
SECOND_MESSAGE = "How are you?"
THIRD_MESSAGE = "Are you still there?"
OTHER_CHAT_MESSAGE = "What should we cook tonight?"
# The size the window is given before the first quit; the next start opens at it.
RESIZED = (1100, 760)
CHAT_NAME = "Weekend plans"
# quickchat: the hot key as the X key symbols pressed (Super for Control, Alt for Option: the
# default Control-Option-Space of a build that is not the release), and what is sent from the panel.
QUICK_CHAT_KEYS = ("0xffeb", "0xffe9", "0x20")
QUICK_CHAT_MESSAGE = "Remind me to water the plants"
# push: the sealed preview a relayed push carries (title, body).
PUSH_PREVIEW = ("Weekend plans", "Saturday works for everyone.")
# The title of the toasts' floating panel.
TOAST_PANEL_TITLE = "Toasts"
# A long message typed key by key (no line break: Return sends), 20,000 characters.
LONG_WORDS = ("please", "look", "through", "the", "messages", "from", "last", "week", "and", "list", "what",
              "needs", "an", "answer")
LONG_MESSAGE = " ".join(LONG_WORDS[i % len(LONG_WORDS)] for i in range(4000))[:19996] + " end"


# A script error a QML file logs (its line in the application's output): none may show.
QML_ERROR = re.compile(r"\b(ReferenceError|TypeError):")


class StepFailed(Exception):
    pass


class Driver:
    """One connection to the application's test driver socket."""

    def __init__(self, path, timeout):
        deadline = time.monotonic() + timeout
        last = None
        while time.monotonic() < deadline:
            try:
                self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
                self.sock.settimeout(120)
                self.sock.connect(path)
                self.reader = self.sock.makefile("rb")
                return
            except OSError as error:
                last = error
                self.sock.close()
                time.sleep(0.25)
        raise StepFailed("the test driver's socket %s did not open: %s" % (path, last))

    def ask(self, **command):
        self.sock.sendall(json.dumps(command).encode() + b"\n")
        line = self.reader.readline()
        if not line:
            raise StepFailed("the application closed the test driver's socket")
        return json.loads(line)

    def close(self):
        try:
            self.reader.close()
            self.sock.close()
        except OSError:
            pass


class BusStarted:
    """The application as the session bus started it (not a child of this script), through
    Run.opened_app_script: its process id and, once it ended, its status, read from the files the
    script writes; `poll` and `wait` as a subprocess.Popen's."""

    def __init__(self, folder, timeout):
        self.status_path = os.path.join(folder, "status")
        pid_path = os.path.join(folder, "pid")
        deadline = time.monotonic() + timeout
        while True:
            try:
                with open(pid_path) as noted:
                    self.pid = int(noted.read().strip())
                break
            except (OSError, ValueError):
                if time.monotonic() > deadline:
                    raise StepFailed("the bus's start of the application noted no process id")
                time.sleep(0.1)
        self.returncode = None

    def poll(self):
        if self.returncode is None:
            try:
                with open(self.status_path) as noted:
                    self.returncode = int(noted.read().strip())
            except (OSError, ValueError):
                pass
        return self.returncode

    def wait(self, timeout=None):
        deadline = None if timeout is None else time.monotonic() + timeout
        while self.poll() is None:
            if deadline is not None and time.monotonic() > deadline:
                raise subprocess.TimeoutExpired("vorla", timeout)
            time.sleep(0.1)
        return self.returncode


def typed_difference(shown, meant):
    """Where the composer's text parts from what was typed, said briefly."""
    shown = shown if isinstance(shown, str) else ""
    at = next((i for i, (a, b) in enumerate(zip(shown, meant)) if a != b), min(len(shown), len(meant)))
    return "%d characters of %d; they part at %d: %r instead of %r" % (
        len(shown), len(meant), at, shown[max(0, at - 20):at + 20], meant[max(0, at - 20):at + 20])


class Run:
    def __init__(self, args):
        self.args = args
        self.slow = args.slow
        self.out = os.path.abspath(args.out)
        shutil.rmtree(self.out, ignore_errors=True)
        os.makedirs(self.out)
        self.shots = 0
        self.temp = tempfile.mkdtemp(prefix="vorla-e2e-")
        os.chmod(self.temp, 0o700)
        self.codes = queue.Queue()
        # connectordetail: the authorizations the connectors stand-in opened, in order.
        self.authorizations = queue.Queue()
        self.services = None
        # agentlink: the private system bus (vorla-system-bus) every start of the application uses.
        self.system_bus = None
        # push: the run's own session bus (dbus-daemon), alive across every start and quit of the
        # application, and vorla-session-services on it (a push distributor and a notification
        # server); what that program prints, by kind.
        self.session_bus = None
        self.session_services = None
        self.notifications = queue.Queue()
        self.distributor_calls = queue.Queue()
        self.session_answers = queue.Queue()
        self.services_answers = queue.Queue()
        self.app = None
        self.driver = None
        self.app_log = None
        self.step = "start"
        self.env = self.environment()

    # --- the environment --------------------------------------------------------------------

    def environment(self):
        env = dict(os.environ)
        home = os.path.join(self.temp, "home")
        runtime = os.path.join(self.temp, "runtime")
        for folder in (home, runtime):
            os.makedirs(folder, mode=0o700)
        env.update({
            "HOME": home,
            "XDG_CONFIG_HOME": os.path.join(home, ".config"),
            "XDG_DATA_HOME": os.path.join(home, ".local", "share"),
            "XDG_STATE_HOME": os.path.join(home, ".local", "state"),
            "XDG_CACHE_HOME": os.path.join(home, ".cache"),
            "XDG_RUNTIME_DIR": runtime,
            # The virtual display has no GPU.
            "QT_QPA_PLATFORM": "xcb",
            "QT_QUICK_BACKEND": "software",
        })
        # The user's session bus (and any keychain on it) is never touched.
        env.pop("DBUS_SESSION_BUS_ADDRESS", None)
        # connectordetail: the browser is a recorder; the addresses handed to it are only listed.
        shims = os.path.join(self.temp, "bin")
        os.makedirs(shims)
        self.opened_urls = os.path.join(self.temp, "opened-urls")
        with open(os.path.join(shims, "xdg-open"), "w") as shim:
            shim.write("#!/bin/sh\nprintf '%%s\\n' \"$1\" >> %s\n" % shlex.quote(self.opened_urls))
        os.chmod(os.path.join(shims, "xdg-open"), 0o755)
        env["PATH"] = shims + os.pathsep + env.get("PATH", "")
        # agents: the web engine's sandbox cannot start for root; the run turns it off only then.
        if os.geteuid() == 0:
            env["QTWEBENGINE_DISABLE_SANDBOX"] = "1"
        return env

    def log(self, text):
        print("[%s] %s" % (time.strftime("%H:%M:%S"), text), flush=True)

    # --- the stand-ins ----------------------------------------------------------------------

    def start_services(self):
        state = self.services_state = os.path.join(self.temp, "services-state")
        self.services = subprocess.Popen(
            [self.args.services, "--state", state], stdin=subprocess.PIPE, stdout=subprocess.PIPE, env=self.env)
        lines = self.services_answers

        def read():
            for raw in self.services.stdout:
                try:
                    message = json.loads(raw)
                except ValueError:
                    continue
                if "mail" in message and "code" in message:
                    self.log("Sign-in code for %s: %s" % (message["mail"], message["code"]))
                    self.codes.put((message["mail"], message["code"]))
                elif "authorization" in message and "callback" in message:
                    self.authorizations.put((message["authorization"], message["callback"]))
                else:
                    lines.put(message)

        threading.Thread(target=read, daemon=True).start()
        try:
            first = lines.get(timeout=60 * self.slow)
        except queue.Empty:
            raise StepFailed("vorla-local-services printed no first line")
        self.services_file = first["services"]
        self.services_origins = first["origins"]
        self.log("stand-ins started; services file %s" % self.services_file)

    def services_command(self, command, seconds=60):
        """One command on vorla-local-services' standard input; its answer."""
        self.services.stdin.write(json.dumps(command).encode() + b"\n")
        self.services.stdin.flush()
        try:
            return self.services_answers.get(timeout=seconds * self.slow)
        except queue.Empty:
            raise StepFailed("vorla-local-services did not answer %s" % json.dumps(command))

    def restart_services(self):
        """The stand-ins stopped (saving their state) and started again on it, as each start of
        scripts/run does: they listen at the same origins, so the family host this device connected
        to is still the one it reaches."""
        self.begin("stand-ins restart")
        origins = self.services_origins
        status = self.stop_services()
        if status != 0:
            raise StepFailed("vorla-local-services stopped with status %d" % status)
        self.start_services()
        if self.services_origins != origins:
            raise StepFailed("the stand-ins came back at other origins: %s, before %s"
                             % (json.dumps(self.services_origins), json.dumps(origins)))

    def stop_services(self):
        if self.services is None:
            return 0
        if self.services.poll() is None:
            self.services.send_signal(signal.SIGTERM)
        try:
            status = self.services.wait(timeout=60 * self.slow)
        except subprocess.TimeoutExpired:
            self.services.kill()
            status = self.services.wait()
        self.services = None
        return status

    # --- the application --------------------------------------------------------------------

    def start_app(self, name):
        sock = os.path.join(self.temp, "driver-%s.sock" % name)
        self.app_log = open(os.path.join(self.out, "vorla-%s.log" % name), "wb")
        # On the run's own session bus (start_session_bus).
        command = [self.args.vorla, "--services", self.services_file, "--automation", sock]
        self.app = subprocess.Popen(command, stdout=self.app_log, stderr=subprocess.STDOUT, env=self.env,
                                    start_new_session=True)
        self.log("vorla started (%s); its output: %s" % (name, self.app_log.name))
        self.driver = self.connect(sock)

    def push_preview_program(self):
        """vorla-push-preview: --push-preview, else beside vorla-share in the same build tree;
        none when neither is there."""
        if self.args.push_preview:
            return os.path.abspath(self.args.push_preview)
        if self.args.share:
            beside = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(self.args.share))),
                                  "pushpreview", "vorla-push-preview")
            if os.access(beside, os.X_OK):
                return beside
        return None

    def bus_services(self):
        """The session bus's service folder, as scripts/run installs its files: it starts
        vorla-push-preview for a push to the application's push connector while the application
        is away, and the application itself (start_opened_app) for a call to its name, as the
        push preview's "default" makes."""
        folder = os.path.join(self.temp, "bus-services")
        os.makedirs(folder, exist_ok=True)
        program = self.push_preview_program()
        if program:
            with open(os.path.join(folder, "ai.vorlaapp.vorla.PushConnector.service"), "w") as service:
                service.write("[D-BUS Service]\nName=ai.vorlaapp.vorla.PushConnector\nExec=%s\n" % program)
        with open(os.path.join(folder, "ai.vorlaapp.vorla.service"), "w") as service:
            service.write("[D-BUS Service]\nName=ai.vorlaapp.vorla\nExec=%s\n" % self.opened_app_script())
        return folder

    def bus_config(self, listen):
        """A session bus that starts no services but the application's own (bus_services): no
        keyring daemon (it would ask for a password on the virtual display; the keychain's file
        backend is used instead) and no accessibility bus. A started service has long to take
        its name: the application under the sanitizers starts slowly."""
        path = os.path.join(self.temp, "session-bus.conf")
        with open(path, "w") as config:
            config.write("""<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>%s</listen>
  <auth>EXTERNAL</auth>
  <servicedir>%s</servicedir>
  <limit name="service_start_timeout">%d</limit>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
""" % (listen, self.bus_services(), int(300000 * self.slow)))
        return path

    # --- push: the run's own session bus ----------------------------------------------------

    def start_session_bus(self):
        """One session bus for the whole run (dbus-daemon), so that it outlives every quit of
        the application: a push after quitting still finds the distributor, the notification
        server and the service files that start vorla-push-preview and the application. Every
        start of the application, and every program the run starts after it, gets its address as
        DBUS_SESSION_BUS_ADDRESS. vorla-session-services puts the push distributor and the
        notification server on it from the start."""
        self.begin("private session bus")
        daemon = shutil.which("dbus-daemon")
        if daemon is None:
            raise StepFailed("no dbus-daemon for the run's session bus")
        address = "unix:path=%s" % os.path.join(self.temp, "session-bus")
        # Known before the daemon starts: the services it starts inherit it with the rest.
        self.env["DBUS_SESSION_BUS_ADDRESS"] = address
        self.session_bus_log = open(os.path.join(self.out, "session-bus.log"), "wb")
        self.session_bus = subprocess.Popen([daemon, "--config-file", self.bus_config(address), "--nofork",
                                             "--print-address=1"], stdout=subprocess.PIPE,
                                            stderr=self.session_bus_log, env=self.env, start_new_session=True)
        printed = self.session_bus.stdout.readline().decode().strip()
        if not printed.startswith("unix:path=%s" % os.path.join(self.temp, "session-bus")):
            raise StepFailed("the session bus did not start (it printed \"%s\"; see %s)"
                             % (printed, self.session_bus_log.name))

        def drain(stream=self.session_bus.stdout, log=self.session_bus_log):
            # What the services it starts print goes to its log, never into a full pipe.
            for raw in stream:
                log.write(raw)
                log.flush()

        threading.Thread(target=drain, daemon=True).start()
        self.log("session bus at %s" % address)

        program = self.args.session_services or os.path.join(
            os.path.dirname(os.path.dirname(os.path.abspath(self.args.system_bus))), "sessionbus",
            "vorla-session-services")
        self.session_services = subprocess.Popen([program], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                                 env=self.env)
        ready = queue.Queue()

        def read():
            for raw in self.session_services.stdout:
                try:
                    message = json.loads(raw)
                except ValueError:
                    continue
                if "notify" in message:
                    self.log("notification posted: %s" % json.dumps(message["notify"]))
                    self.notifications.put(message["notify"])
                elif "distributor" in message:
                    self.log("push distributor called: %s" % json.dumps(message["distributor"]))
                    self.distributor_calls.put(message["distributor"])
                elif "session_services" in message:
                    ready.put(message)
                else:
                    self.session_answers.put(message)

        threading.Thread(target=read, daemon=True).start()
        try:
            ready.get(timeout=30 * self.slow)
        except queue.Empty:
            raise StepFailed("vorla-session-services printed no first line")

    def session_command(self, command):
        """One command on vorla-session-services' standard input; its answer."""
        self.session_services.stdin.write(json.dumps(command).encode() + b"\n")
        self.session_services.stdin.flush()
        try:
            answer = self.session_answers.get(timeout=30 * self.slow)
        except queue.Empty:
            raise StepFailed("vorla-session-services did not answer %s" % json.dumps(command))
        if "error" in answer:
            raise StepFailed("vorla-session-services: %s" % answer["error"])
        return answer

    def stop_session_bus(self):
        for name in ("session_services", "session_bus"):
            process = getattr(self, name)
            if process is None:
                continue
            if process.poll() is None:
                process.send_signal(signal.SIGTERM)
            try:
                process.wait(timeout=30 * self.slow)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
            setattr(self, name, None)

    def opened_app_script(self):
        """What the bus runs to start the application for a call to its name: vorla with the
        run's stand-ins and its own driver socket ("push-opened"), its output in its log; the
        script notes the application's process id and, once it ends, its status."""
        folder = os.path.join(self.temp, "push-opened")
        os.makedirs(folder, exist_ok=True)
        path = os.path.join(folder, "start-vorla")
        with open(path, "w") as script:
            script.write("#!/bin/sh\n"
                         "%s --services %s --automation %s >> %s 2>&1 &\n"
                         "echo $! > %s\n"
                         "wait $!\n"
                         "echo $? > %s\n" % (
                             shlex.quote(os.path.abspath(self.args.vorla)),
                             shlex.quote(self.services_file),
                             shlex.quote(os.path.join(self.temp, "driver-push-opened.sock")),
                             shlex.quote(os.path.join(self.out, "vorla-push-opened.log")),
                             shlex.quote(os.path.join(folder, "pid")), shlex.quote(os.path.join(folder, "status"))))
        os.chmod(path, 0o755)
        return path

    def connect(self, sock):
        deadline = time.monotonic() + 120 * self.slow
        while time.monotonic() < deadline:
            self.check_alive()
            if os.path.exists(sock):
                return Driver(sock, 30 * self.slow)
            time.sleep(0.25)
        raise StepFailed("the application opened no test driver socket")

    def check_alive(self):
        if self.app is not None and self.app.poll() is not None:
            raise StepFailed("the application ended with status %s (see %s)" % (self.app.returncode, self.app_log.name))

    def wait_app_exit(self):
        try:
            status = self.app.wait(timeout=60 * self.slow)
        except subprocess.TimeoutExpired:
            raise StepFailed("the application did not quit")
        self.driver.close()
        self.driver = None
        self.app = None
        self.app_log.close()
        return status

    def stop_app(self):
        if self.app is not None and self.app.poll() is None:
            # A start of this run's leads its own process group; one the bus made is stopped alone.
            kill = os.kill if isinstance(self.app, BusStarted) else os.killpg
            kill(self.app.pid, signal.SIGTERM)
            try:
                self.app.wait(timeout=30)
            except subprocess.TimeoutExpired:
                kill(self.app.pid, signal.SIGKILL)
                self.app.wait()
        self.app = None

    # --- driving ----------------------------------------------------------------------------

    def ask(self, **command):
        answer = self.driver.ask(**command)
        if "error" in answer:
            raise StepFailed("%s: %s" % (command.get("cmd"), answer["error"]))
        return answer

    def find(self, key, **extra):
        answer = self.driver.ask(cmd="find", **SELECTORS[key], **extra)
        return answer if answer.get("found") else None

    def wait_for(self, key, seconds=90, **extra):
        deadline = time.monotonic() + seconds * self.slow
        while time.monotonic() < deadline:
            self.check_alive()
            found = self.find(key, **extra)
            if found:
                return found
            time.sleep(0.25)
        raise StepFailed("%s (%s) did not appear within %d s" % (key, json.dumps(SELECTORS[key]), seconds * self.slow))

    def wait_until(self, what, predicate, seconds=90, describe=None):
        """Waits for `predicate`; on a timeout the failure says what `describe` returns then."""
        deadline = time.monotonic() + seconds * self.slow
        while time.monotonic() < deadline:
            self.check_alive()
            if predicate():
                return
            time.sleep(0.25)
        seen = ""
        if describe is not None:
            try:
                seen = " (then: %s)" % describe()
            except (StepFailed, OSError, ValueError) as failure:
                seen = " (then: could not be read: %s)" % failure
        raise StepFailed("%s did not happen within %d s%s" % (what, seconds * self.slow, seen))

    def click(self, key, seconds=90):
        item = self.wait_for(key, seconds)
        self.wait_until("%s to be enabled" % key, lambda: (self.find(key) or {}).get("enabled"), seconds)
        # A person aims at what has come to rest: a sheet or a page still sliding in carries it.
        self.wait_until("%s to come to rest" % key, lambda: self.at_rest(key), seconds)
        self.ask(cmd="click", **SELECTORS[key])
        return item

    def at_rest(self, key):
        """Whether the item's frame in its window is the same twice, a tenth of a second apart."""
        def frame():
            found = self.find(key) or {}
            return tuple(found.get(side) for side in ("x", "y", "width", "height"))
        before = frame()
        time.sleep(0.1)
        return before[0] is not None and before == frame()

    def reveal(self, key, seconds=90):
        """Scrolls the item into view once it exists anywhere in its scrolling page, as a user
        scrolls down to it."""
        deadline = time.monotonic() + seconds * self.slow
        while not self.driver.ask(cmd="find", anywhere=True, **SELECTORS[key]).get("found"):
            self.check_alive()
            if time.monotonic() >= deadline:
                raise StepFailed("%s (%s) is not on the page within %d s" % (key, json.dumps(SELECTORS[key]), seconds * self.slow))
            time.sleep(0.25)
        self.ask(cmd="reveal", **SELECTORS[key])

    def click_settled(self, key, seconds=90):
        """Clicks an item once it stands still: a menu lays its entries out as it opens, and a
        click at a place read before that lands on another entry."""
        self.wait_for(key, seconds)
        last = None
        deadline = time.monotonic() + seconds * self.slow
        while True:
            found = self.find(key) or {}
            place = (found.get("x"), found.get("y"), found.get("width"), found.get("height"))
            if found.get("enabled") and place == last:
                break
            if time.monotonic() > deadline:
                raise StepFailed("%s did not settle" % key)
            last = place
            time.sleep(0.2)
        self.ask(cmd="click", **SELECTORS[key])

    def type_into(self, key, text):
        """Clicks the field (so it takes the focus) and types into the focused item."""
        self.click(key)
        answer = self.driver.ask(cmd="type", text=text)
        if "error" in answer:  # nothing took the focus: give it to the field itself
            self.ask(cmd="type", text=text, **SELECTORS[key])

    def type_digits(self, digits):
        """Types a code or PIN once its boxes are empty (a new step clears them a moment after
        it shows)."""
        self.wait_until("the digits to be empty", lambda: self.prop("digitField", "text") == "", 30)
        time.sleep(0.3)
        self.wait_until("the digits to be empty", lambda: self.prop("digitField", "text") == "", 30)
        self.type_into("digitField", digits)

    def count(self, key):
        return self.ask(cmd="count", **SELECTORS[key])["count"]

    def prop(self, key, name):
        found = self.find(key, props=[name])
        return None if not found else found["props"].get(name)

    def shot(self, name):
        self.shots += 1
        path = os.path.join(self.out, "%02d-%s.png" % (self.shots, name))
        self.ask(cmd="screenshot", path=path)
        self.log("screenshot %s" % path)

    def shot_window(self, name, index):
        """A screenshot of the driver's window `index` (a window beside the main one)."""
        self.shots += 1
        path = os.path.join(self.out, "%02d-%s.png" % (self.shots, name))
        self.ask(cmd="screenshot", path=path, window=index)
        self.log("screenshot %s" % path)

    def begin(self, step):
        self.step = step
        self.log("step: %s" % step)

    # --- the story --------------------------------------------------------------------------

    def walk_story(self):
        """Next on each page of the story until it ends."""
        for _ in range(12):
            if not self.find("storyNext"):
                return
            self.ask(cmd="click", **SELECTORS["storyNext"])
            time.sleep(0.5)
        raise StepFailed("the story did not end after 12 presses")

    def onboarding(self):
        self.begin("story")
        self.wait_for("story", 180)
        # The story is in the onboarding sheet, over the loading view's place: the sheet hides the
        # loading view, which is not made under it.
        if not self.find("onboardingSheet"):
            raise StepFailed("the story is not in the onboarding sheet")
        if self.find("loading"):
            raise StepFailed("the loading view is made under the onboarding sheet")
        self.shot("story")
        self.walk_story()

        self.begin("email")
        self.wait_for("emailScreen")
        self.type_into("emailField", EMAIL)
        self.shot("email")
        self.click("emailSend")

        self.begin("code")
        self.wait_for("codeScreen")
        try:
            address, code = self.codes.get(timeout=60 * self.slow)
        except queue.Empty:
            raise StepFailed("no sign-in code was mailed")
        if address != EMAIL:
            raise StepFailed("the code went to %s, not %s" % (address, EMAIL))
        if self.find("codeManual"):
            self.click("codeManual")
        self.wait_until("the code's digits to show", lambda: self.find("codeDigits"))
        self.type_digits(code)
        self.shot("code")

        self.begin("preferred name")
        self.type_into("nameField", NAME)
        self.shot("name")
        self.click("nameSave")

        self.begin("PIN intro")
        self.pin_step("INTRO", 180)
        self.click("pinAcknowledge")
        self.shot("pin-intro")
        self.click("pinContinue")

        self.begin("PIN create")
        self.pin_step("CREATE")
        self.type_digits(PIN)
        self.shot("pin-create")

        self.begin("PIN confirm")
        self.pin_step("CONFIRM")
        self.type_digits(PIN)
        self.shot("pin-confirm")
        # Saving derives the PIN's key (slow under the sanitizers); "Done" ends the setup.
        self.wait_until("the PIN to be saved", lambda: self.prop("pinContent", "step") in (None, "DONE"), 300)
        if self.find("pinDone"):
            self.shot("pin-done")
            self.click("pinDone")

        self.begin("terms")
        self.wait_for("terms", 180)
        self.click("termsAgree")
        self.click("termsAge")
        self.shot("terms")
        self.click("termsContinue")

        self.family_step()

        self.begin("main content")
        self.wait_until("the onboarding sheet to close", lambda: not self.find("onboardingSheet"))
        self.wait_for("mainContent")
        self.shot("main-content")

    def family_step(self):
        """"Who’s in your home?": "Start a family" gives the member card with the user's own row
        and "Add someone", which opens the invite screens; an address and "Create invite link"
        give "Send them your invite link", "Done" lists the invitee as "Invite sent" with
        "Pending"; "Continue" ends the onboarding."""
        self.begin("family step")
        self.wait_until("the terms to close", lambda: not self.find("terms"))
        self.wait_for("familyStep", 60)
        if not self.find("onboardingSheet"):
            raise StepFailed("the family step is not in the onboarding sheet")
        self.wait_for("familyHeadline", 60)
        self.shot("family")
        self.click("familyStart")

        self.begin("family started")
        self.wait_for("familyCard", 180)
        self.wait_for("familySelf", 30)
        if self.count("familyYou") < 1:
            raise StepFailed("the member card does not name the user \"You\"")
        self.shot("family-card")
        self.click("familyAdd")

        self.begin("invite")
        self.wait_for("inviteScreen", 60)
        self.type_into("inviteField", INVITEE)
        self.shot("invite-address")
        self.click("inviteCreate")
        self.wait_for("inviteShare", 120)
        self.shot("invite-link")
        self.click("inviteDone")

        self.begin("invitee listed")
        invited = {"name": "familyPerson_invited:" + INVITEE}
        self.wait_until("the invitee's row", lambda: self.driver.ask(cmd="find", **invited).get("found"), 60)
        self.wait_for("familyInvitedDetail", 30)
        self.wait_for("familyPending", 30)
        self.shot("family-invited")
        self.click("familyContinue")

    def pin_step(self, step, seconds=90):
        self.wait_until("the PIN setup's %s step" % step, lambda: self.prop("pinContent", "step") == step, seconds)

    # --- the chat ---------------------------------------------------------------------------

    def host_setup(self):
        self.begin("host card")
        # The family host's card stands in the input bar's place until the host is ready.
        self.wait_for("hostCard", 180)
        title = self.prop("hostCardTitle", "text")
        if title not in ("Set up your family to start chatting", "Connect to your family\u2019s host"):
            raise StepFailed("the composer shows the card \"%s\", not the family host's" % title)
        self.shot("host-card")
        self.click("hostAction")
        self.shot("host-setting-up")

        self.begin("host setup")
        # The repair run's stages end with the input bar; a failure shows the card's retry text.
        deadline = time.monotonic() + 300 * self.slow
        while not self.find("inputBar"):
            self.check_alive()
            if self.find("hostFailed"):
                raise StepFailed("the host setup failed (the card says \"That didn\u2019t finish. Try again.\")")
            if time.monotonic() > deadline:
                raise StepFailed("the input bar did not replace the host card")
            time.sleep(0.5)
        self.shot("input-bar")

    def send(self, text, step):
        replies = self.send_only(text, step)
        self.wait_until("the reply to stream in", lambda: self.count("reply") > replies, 180)
        self.shot("%s-reply" % step)

    def rests_at_newest_end(self, step):
        """After a reply the list rests at its newest end, without the "Scroll to bottom" button."""
        self.begin("%s at rest" % step)
        self.wait_until("the list to rest at its newest end without the \"Scroll to bottom\" button",
                        lambda: self.prop("messageList", "isAtNewestEnd") is True and self.count("scrollToBottom") == 0,
                        30, self.describe_list)
        self.shot("%s-at-rest" % step)

    def describe_list(self):
        """The shown message lists' and their scroll views' state, and the scroll button's."""
        def props(selector, names):
            answer = self.driver.ask(cmd="find", props=names, **selector)
            return answer.get("props") if answer.get("found") else None
        return json.dumps({
            "lists": self.count("messageList"),
            "list": props(SELECTORS["messageList"], ["isAtNewestEnd", "mayShowScrollButton", "width", "height"]),
            "view": props({"name": "messageList"}, ["contentY", "contentHeight", "height", "originY", "topMargin",
                                                    "bottomMargin", "count", "moving", "atYEnd"]),
            "buttons": self.count("scrollToBottom"),
        })

    def send_only(self, text, step):
        """Sends `text` and waits for its row; the number of replies shown before."""
        self.begin(step)
        # Nothing to press first: the family host set up before stays connected.
        if self.find("hostCard"):
            raise StepFailed("the composer shows the card \"%s\" instead of the input bar"
                             % self.prop("hostCardTitle", "text"))
        replies = self.count("reply")
        self.type_into("composerText", text)
        self.shot("%s-typed" % step)
        self.click("send")
        # The sent row appears at once, before any reply (the composer is empty again by then).
        deadline = time.monotonic() + 10 * self.slow
        while self.prop("composerText", "text") == text or not self.driver.ask(cmd="find", text=text).get("found"):
            self.check_alive()
            if time.monotonic() > deadline:
                raise StepFailed("the sent row \"%s\" did not appear" % text)
            time.sleep(0.1)
        self.shot("%s-sent" % step)
        return replies

    def thought_details(self):
        """The chip of the reply's thought opens the receipt details sheet titled "Reasoning" with
        the thought's text; "Close details" closes it."""
        self.begin("thought details")
        self.click("receiptChip", 30)
        self.wait_for("detailsSheet", 30)
        self.wait_for("reasoningTitle", 30)
        self.wait_for("reasoningText", 30)
        self.shot("thought-details")
        self.click("closeDetails", 30)
        self.wait_until("the details sheet to close", lambda: not self.find("detailsSheet"), 30)
        self.shot("thought-details-closed")

    def rename_from_menu(self):
        """"Rename Chat…" from the menu bar's "Chat" menu opens the rename alert over the current
        name; a new name and "Save" put it in the chat view's header."""
        self.begin("rename from the Chat menu")
        self.wait_for("chatView", 30)
        self.click("chatMenu", 30)
        self.click_settled("renameEntry", 30)
        self.wait_for("renameTitle", 30)
        self.click("renameField", 30)
        self.ask(cmd="key", key="Ctrl+A")
        self.ask(cmd="type", text=CHAT_NAME)
        self.wait_until("the field to hold the new name", lambda: self.prop("renameField", "text") == CHAT_NAME, 30,
                        lambda: self.prop("renameField", "text"))
        self.shot("rename-alert")
        self.click("renameSave", 30)
        self.wait_until("the rename alert to close", lambda: not self.find("renameTitle"), 30)
        self.wait_until("the header to show the new name", lambda: self.prop("headerTitle", "text") == CHAT_NAME, 60,
                        lambda: self.prop("headerTitle", "text"))
        self.shot("renamed")

    def report_reply(self):
        """Rating the reply down offers "Report a problem", which opens the "Report response"
        sheet; its "Close" closes it."""
        self.begin("report the reply")
        self.click("rateDown", 30)
        self.click("reportProblem", 30)
        self.wait_for("reportTitle", 30)
        self.shot("report-sheet")
        self.click("reportClose", 30)
        self.wait_until("the report sheet to close", lambda: not self.find("reportTitle"), 30)
        self.shot("report-sheet-closed")

    def home_chat(self):
        """On the home screen: "New chat" in the sidebar, the first message ("Dentist Thursday at 3") sent from the home composer,
        the conversation listed in the sidebar; selecting it raises the chat card with the reply."""
        self.begin("home")
        self.wait_for("homeView", 30)
        self.wait_for("mainSidebar", 30)
        self.wait_for("feedComposer", 30)
        self.shot("home")
        self.begin("new chat from the sidebar")
        self.click("newChat", 30)
        self.shot("new-chat")
        self.begin("first message from the home composer")
        self.type_into("composerText", FIRST_MESSAGE)
        self.shot("first-message-typed")
        self.click("send")
        self.wait_until("the composer to be empty again", lambda: self.prop("composerText", "text") != FIRST_MESSAGE, 30)
        self.sidebar_lists("first-message")
        self.begin("the conversation in the card")
        if not self.find("chatCard"):
            self.click("sidebarChat", 30)
        self.wait_for("chatCard", 30)
        self.wait_until("the sent row in the card", lambda: self.driver.ask(cmd="find", name="bubbleText", text=FIRST_MESSAGE).get("found"), 30)
        self.wait_until("the reply to stream in", lambda: self.count("reply") >= 1, 180)
        self.shot("first-message-reply")

    def another_chat(self):
        """A second "New chat" and a message in it; switching back in the sidebar shows the first
        conversation again; both are listed, each with its own rows."""
        self.begin("another chat")
        self.click("newChat", 30)
        self.wait_until("the new chat to show no rows of the first",
                        lambda: not self.driver.ask(cmd="find", name="bubbleText", text=FIRST_MESSAGE).get("found"), 30)
        # The card slides away and the new chat is the home's: its composer is clicked once the
        # card has gone, not the card's as it moves.
        self.wait_until("the chat card to close", lambda: not self.shown("chatCard"), 30)
        self.shot("another-chat")
        self.send_only(OTHER_CHAT_MESSAGE, "other-chat-message")
        self.wait_until("the reply in the other chat", lambda: self.count("reply") >= 1, 180)
        self.wait_until("the sidebar to list both", lambda: self.count("sidebarChat") >= 2, 60)
        self.shot("other-chat-reply")

        self.begin("back to the first chat")
        self.ask(cmd="click", text=CHAT_NAME)
        self.wait_until("the first chat's rows", lambda: self.driver.ask(cmd="find", name="bubbleText", text=FIRST_MESSAGE).get("found"), 30)
        # Its message row, not its title in the sidebar (titled from that message).
        if self.driver.ask(cmd="find", name="bubbleText", text=OTHER_CHAT_MESSAGE).get("found"):
            raise StepFailed("the first chat shows the other chat's message")
        self.wait_until("the first chat's reply", lambda: self.count("reply") >= 1, 30)
        self.shot("first-chat-again")

    def resize(self):
        """The window is given another size before it quits."""
        self.begin("resize")
        answer = self.ask(cmd="resize", width=RESIZED[0], height=RESIZED[1])
        if (answer.get("width"), answer.get("height")) != RESIZED:
            raise StepFailed("the window did not take the size %dx%d: %s" % (RESIZED + (json.dumps(answer),)))
        time.sleep(0.5)
        self.shot("resized")

    def reopened_as_left(self):
        """After a restart the sidebar lists both conversations and the window has its saved size."""
        self.begin("reopened as left")
        self.wait_until("the sidebar to list both conversations", lambda: self.count("sidebarChat") >= 2, 60)
        windows = [w for w in self.ask(cmd="windows").get("windows", []) if w.get("visible")]
        if not windows or (windows[0].get("width"), windows[0].get("height")) != RESIZED:
            raise StepFailed("the window did not open at its saved size %dx%d: %s" % (RESIZED + (json.dumps(windows),)))
        self.shot("reopened")

    def sidebar_lists(self, step):
        """After the reply the sidebar lists the conversation."""
        self.begin("%s: the sidebar lists it" % step)
        self.wait_until("the sidebar to list the conversation", lambda: self.count("sidebarChat") >= 1, 60)
        self.shot("%s-sidebar" % step)

    def open_from_sidebar(self):
        """After a restart the sidebar still lists the renamed conversation, and selecting it
        raises it in the chat card."""
        self.begin("open from the sidebar")
        self.wait_until("the sidebar to list the conversation", lambda: self.count("sidebarChat") >= 1, 60)
        self.shot("second-start-sidebar")
        self.ask(cmd="click", text=CHAT_NAME)
        self.wait_for("chatCard", 30)
        self.wait_until("the conversation to show its reply", lambda: self.count("reply") >= 1, 60)
        self.shot("sidebar-opened")

    # --- connectors -------------------------------------------------------------------------

    def connectors_sheet(self):
        """Connectors from the sidebar shows the stand-in's catalogue: the proactive "Mail" and
        "Calendar" as tiles, "Notes" and "Weather" among the discover rows; a row opens its
        connector and the close button closes the sheet."""
        self.begin("connectors")
        self.click("sidebarConnectors")
        self.wait_for("connectorsScreen", 30)
        self.wait_for("connectorsEmptyDetail", 30)
        for connector, title in (("mail", "Mail"), ("calendar", "Calendar")):
            SELECTORS["proactiveTile_" + connector] = {"name": "proactiveTile_" + connector}
            self.wait_for("proactiveTile_" + connector, 60)
            self.wait_until("the %s tile to show its name" % title,
                            lambda: self.driver.ask(cmd="find", name="proactiveTileName", text=title).get("found"), 30)
        self.shot("connectors-catalogue")
        # The discover rows stand below the tiles: a search brings each to the top, and a
        # search that matches nothing offers "Clear filters", which brings the whole list back.
        SELECTORS.update({"connectorsSearch": {"name": "searchInput"},
                          "connectorsClearFilters": {"name": "connectorsClearFilters"}})
        for connector, title in (("notes", "Notes"), ("weather", "Weather")):
            SELECTORS["connectorRow_" + connector] = {"name": "connectorRow_discover:" + connector}
            self.type_into("connectorsSearch", title)
            self.wait_for("connectorRow_" + connector, 60)
            self.wait_until("the %s row to show its name" % title,
                            lambda: self.driver.ask(cmd="find", name="catalogRowTitle", text=title).get("found"), 30)
            if connector == "notes":
                self.click("connectorRow_notes")
                self.wait_until("the Notes row to be selected",
                                lambda: self.prop("connectorRow_notes", "isSelected") is True, 30)
                self.shot("connectors-notes")
            self.type_into("connectorsSearch", "zz")
            self.click("connectorsClearFilters", 60)
            self.wait_for("proactiveTile_mail", 60)
        self.click("connectorsClose")
        self.wait_until("the connectors sheet to close", lambda: self.find("connectorsScreen") is None, 30)
        self.shot("connectors-closed")

    # --- connectordetail: connecting, authorizing, Proactive, disconnecting ------------------

    def connector_detail_text(self):
        found = self.driver.ask(cmd="find", name="connectorDetailStatusLine", props=["text"])
        return found.get("props", {}).get("text") if found.get("found") else None

    def next_authorization(self, name):
        try:
            issued, callback = self.authorizations.get(timeout=30 * self.slow)
        except queue.Empty:
            raise StepFailed("the connectors stand-in printed no authorization for %s" % name)
        if issued != name:
            raise StepFailed("the stand-in opened an authorization for %s, not %s" % (issued, name))
        return callback

    def opened_addresses(self):
        if not os.path.exists(self.opened_urls):
            return []
        with open(self.opened_urls) as opened:
            return [line.strip() for line in opened if line.strip()]

    def connector_authorization(self):
        """Connect on Mail hands the stand-in's authorization page to the browser once and shows
        "Open authorization" and "Cancel connection"; the callback the stand-in printed, handed to
        the running application, connects it ("Connected · Proactive off"); the Proactive switch
        turns it on; a confirmed Disconnect removes the account; a session the stand-in did not
        issue reads "Couldn’t connect"."""
        self.begin("connect Mail")
        SELECTORS.update({
            "proactiveTile_mail": {"name": "proactiveTile_mail"},
            "connectButton": {"name": "connectButton"},
            "openAuthorization": {"name": "openAuthorizationButton"},
            "cancelConnection": {"name": "cancelConnectionButton"},
            "proactiveToggle": {"name": "proactiveToggle"},
            "disconnectBeside": {"name": "disconnectTextButton"},
            "confirmDisconnect": {"name": "errorAlertButton0"},
            "failureTitle": {"name": "errorAlertTitle", "text": "Couldn’t connect"},
            "failureOK": {"name": "errorAlertOK"},
        })
        self.click("sidebarConnectors")
        self.wait_for("connectorsScreen", 30)
        # The search brings the Mail tile to the box's first row, in view.
        self.type_into("connectorsSearch", "Mail")
        self.wait_until("the box to hold only Mail",
                        lambda: self.find("proactiveTile_mail") and not self.find("proactiveTile_calendar"), 60)
        self.click("proactiveTile_mail")
        self.click("connectButton", 30)
        callback = self.next_authorization("Mail")
        self.wait_for("openAuthorization", 30)
        self.wait_for("cancelConnection", 30)
        self.wait_until("the authorization page to reach the browser",
                        lambda: len(self.opened_addresses()) == 1, 30, describe=self.opened_addresses)
        if not self.opened_addresses()[0].startswith("https://connect.vorla.test/authorize/"):
            raise StepFailed("the browser was handed %s" % self.opened_addresses()[0])
        self.shot("connector-authorizing")

        self.begin("the authorization's callback")
        self.second_start(callback)
        self.wait_until("Mail to read \"Connected · Proactive off\"",
                        lambda: self.connector_detail_text() == "Connected · Proactive off", 60,
                        describe=self.connector_detail_text)
        if len(self.opened_addresses()) != 1:
            raise StepFailed("the browser was handed %d addresses" % len(self.opened_addresses()))
        self.shot("connector-connected")

        self.begin("Proactive on")
        self.click("proactiveToggle", 30)
        self.wait_until("Mail to read \"Connected · Proactive\"",
                        lambda: self.connector_detail_text() == "Connected · Proactive", 60,
                        describe=self.connector_detail_text)
        self.shot("connector-proactive")

        self.begin("disconnect Mail")
        self.click("disconnectBeside", 30)
        self.click("confirmDisconnect", 30)
        self.wait_until("the account to be gone",
                        lambda: self.connector_detail_text() == "Connect your account", 60,
                        describe=self.connector_detail_text)
        self.shot("connector-disconnected")

        self.begin("a session the stand-in did not issue")
        self.click("connectButton", 30)
        self.next_authorization("Mail")
        self.wait_for("cancelConnection", 30)
        self.second_start("vorla://connectors/verify#" + "0" * 32)
        self.wait_for("failureTitle", 60)
        self.shot("connector-refused-session")
        self.click("failureOK", 30)
        self.click("cancelConnection", 30)
        self.wait_for("connectButton", 30)
        self.type_into("connectorsSearch", "zz")
        self.click("connectorsClearFilters", 60)
        self.click("connectorsClose")
        self.wait_until("the connectors sheet to close", lambda: self.find("connectorsScreen") is None, 30)

    def quit(self):
        self.begin("quit")
        try:
            self.driver.ask(cmd="key", key="Ctrl+Q")
        except (StepFailed, OSError):
            pass  # it may quit before it answers
        status = self.wait_app_exit()
        if status != 0:
            raise StepFailed("the application quit with status %d" % status)

    def restart(self, name="second"):
        self.begin("%s start" % name)
        self.start_app(name)
        # Straight to the chat: nothing of the onboarding or the sign-in in between.
        deadline = time.monotonic() + 180 * self.slow
        while not self.find("inputBar"):
            self.check_alive()
            for screen in ("story", "emailScreen", "terms", "hostCard"):
                if self.find(screen):
                    raise StepFailed("the second start showed %s before the chat view" % screen)
            for sheet in FLOW_SHEETS:
                if self.driver.ask(cmd="find", name=sheet).get("found"):
                    raise StepFailed("the second start showed the sheet %s" % sheet)
            if time.monotonic() > deadline:
                raise StepFailed("the chat view did not come after the loading view")
            time.sleep(0.25)
        self.shot("%s-start" % name)

    def resident_kib(self):
        """The application's resident size (the program itself, not the bus it runs under)."""
        pids = [self.app.pid]
        try:
            with open("/proc/%d/task/%d/children" % (self.app.pid, self.app.pid)) as children:
                pids += [int(pid) for pid in children.read().split()]
        except OSError:
            pass
        largest = 0
        for pid in pids:
            try:
                with open("/proc/%d/status" % pid) as status:
                    for line in status:
                        if line.startswith("VmRSS:"):
                            largest = max(largest, int(line.split()[1]))
            except OSError:
                pass
        return largest

    def long_message(self):
        """About 20,000 characters typed as key events, sent whole to the runner, and replied to."""
        self.begin("long message")
        self.click("composerText")
        # Drafts are written half a second after their last change, so the kill before this step
        # may have kept a draft of the message it sent: cleared first, as a user clears it.
        if self.prop("composerText", "text"):
            self.log("the composer holds a kept draft: %r" % self.prop("composerText", "text"))
            self.ask(cmd="key", key="Ctrl+A")
            self.ask(cmd="key", key="Backspace")
            self.wait_until("the kept draft to be cleared", lambda: self.prop("composerText", "text") == "", 30)
        before = self.resident_kib()
        started = time.monotonic()
        for at in range(0, len(LONG_MESSAGE), 500):
            self.ask(cmd="type", text=LONG_MESSAGE[at:at + 500])
        self.wait_until("the composer to hold the whole message",
                        lambda: self.prop("composerText", "text") == LONG_MESSAGE, 120,
                        describe=lambda: typed_difference(self.prop("composerText", "text"), LONG_MESSAGE))
        self.log("typed %d characters in %.1f s" % (len(LONG_MESSAGE), time.monotonic() - started))
        self.shot("long-message-typed")
        self.click("send")
        self.wait_until("the runner to hold the long message whole", lambda: self.kept_exchange(LONG_MESSAGE), 60)
        # The sent message is parked at the top of the list while its reply comes in below it;
        # this one is taller than the list, so the reply is out of view under it and the
        # "Scroll to bottom" button leads there.
        self.shot("long-message-parked")
        self.click("scrollToBottom", 30)
        self.wait_until("the list to rest at its newest end", lambda: self.prop("messageList", "isAtNewestEnd") is True, 30)
        # At the newest end the message fills the list above its reply: the earlier replies are
        # out of view, so the reply shown there is this message's.
        self.wait_until("the reply to the long message", lambda: self.count("reply") >= 1, 60)
        self.shot("long-message-reply")
        self.log("resident size: %d KiB before typing, %d KiB after the reply" % (before, self.resident_kib()))

    def kill_after_send(self):
        """SIGKILL right after a message is sent; the next start is signed in and the stand-ins
        keep the message and the reply the runner finished meanwhile."""
        self.send_only(THIRD_MESSAGE, "third-message")
        # Killed once the runner holds the message (a message killed before it left the device is
        # not sent), while its reply is still being made.
        self.wait_until("the runner to hold the third message", lambda: self.kept_exchange(THIRD_MESSAGE, replied=False), 60)
        self.begin("killed")
        os.killpg(self.app.pid, signal.SIGKILL)
        self.app.wait()
        self.wait_group_gone(self.app.pid)
        self.driver.close()
        self.driver = None
        self.app = None
        self.app_log.close()
        self.restart("after-kill")
        self.begin("history kept")
        self.wait_until("the stand-ins' history to hold the message and its reply",
                        lambda: self.kept_exchange(THIRD_MESSAGE), 60)

    def wait_group_gone(self, group):
        """Waits until no process of the killed group is left: the session bus and the application
        itself, whose large address space takes a while to be torn down after the signal."""
        def alive():
            # A zombie has ended (nobody may be there to reap it): only running members count.
            for entry in os.listdir("/proc"):
                if not entry.isdigit():
                    continue
                try:
                    with open("/proc/%s/stat" % entry) as stat:
                        fields = stat.read().rsplit(")", 1)[1].split()
                except (OSError, IndexError):
                    continue
                if int(fields[2]) == group and fields[0] not in ("Z", "X"):
                    return True
            return False

        deadline = time.monotonic() + 30 * self.slow
        while alive():
            if time.monotonic() > deadline:
                raise StepFailed("the killed application's processes did not end")
            time.sleep(0.05)

    def kept_exchange(self, text, replied=True):
        """Whether the runner's saved state has a conversation with `text` (and, when `replied`, a
        reply after it)."""
        try:
            with open(os.path.join(self.services_state, "runner.json")) as saved:
                state = json.load(saved)["state"]
        except (OSError, ValueError, KeyError):
            return False
        for conversation in state.get("conversations", []):
            messages = conversation.get("messages", [])
            for i, message in enumerate(messages):
                if not message.get("assistant") and message.get("text") == text:
                    if not replied or any(later.get("assistant") and later.get("text") for later in messages[i + 1:]):
                        shown = text if len(text) <= 60 else "%s\u2026 (%d characters)" % (text[:40], len(text))
                        self.log("kept: \"%s\" and its reply in conversation %s" % (shown, conversation.get("id")))
                        return True
        return False

    # --- settings (task: settings) -----------------------------------------------------------

    def settings_sheet(self):
        """Settings from the sidebar: the account card shows the signed-in address; its pages
        (account_pages) open and return; the legal page and "Third-party software" open, each
        page's own back control returns, and "Close settings" closes the sheet."""
        self.begin("settings")
        self.click("sidebarSettings")
        self.wait_for("settingsMain", 60)
        self.wait_for("settingsAccountEmail", 60)
        self.shot("settings")
        self.account_pages()
        self.begin("settings: legal")
        # Below the notifications section, which a device that can receive pushes shows.
        self.reveal("settingsLegal")
        self.click("settingsLegal")
        self.wait_for("legalView", 30)
        self.shot("settings-legal")
        self.begin("settings: third-party software")
        self.click("legalThirdParty")
        self.wait_for("noticesList", 60)
        self.shot("settings-notices")
        self.begin("settings: back")
        self.click("settingsBack")
        self.wait_for("legalView", 30)
        self.click("settingsBack")
        self.wait_for("settingsMain", 30)
        self.shot("settings-back")
        self.begin("settings: close")
        self.click("settingsClose")
        self.wait_until("the settings sheet to close", lambda: not self.find("settingsSheet"), 30)
        self.shot("settings-closed")

    def account_pages(self):
        """The account card on the main page: the address over "Email" and the preferred name
        over "Preferred name"; the address's row opens "Edit Email" with the address in its
        field, the name's row "Edit Preferred Name" with the name in its field, and each page's
        back control returns to the main page (nothing is changed)."""
        self.begin("settings: account")
        self.wait_for("settingsAccountCard", 30)
        self.wait_for("settingsEmailRow", 30)
        self.wait_for("settingsNameRow", 60)
        self.shot("settings-account")
        self.begin("settings: edit email")
        self.click("settingsEmailRow")
        self.wait_for("editEmailView", 30)
        self.wait_until("the field to hold the signed-in address", lambda: self.prop("editEmailField", "text") == EMAIL, 30,
                        lambda: self.prop("editEmailField", "text"))
        self.shot("settings-edit-email")
        self.click("settingsBack")
        self.wait_until("the edit e-mail page to close", lambda: not self.find("editEmailView"), 30)
        self.wait_for("settingsMain", 30)
        self.begin("settings: edit preferred name")
        self.click("settingsNameRow")
        self.wait_for("editNamePage", 30)
        self.wait_until("the field to hold the preferred name", lambda: self.prop("editNameField", "text") == NAME, 30,
                        lambda: self.prop("editNameField", "text"))
        self.shot("settings-edit-name")
        self.click("settingsBack")
        self.wait_until("the preferred name's page to close", lambda: not self.find("editNamePage"), 30)
        self.wait_for("settingsMain", 30)
        self.wait_for("settingsNameRow", 30)
        self.shot("settings-account-back")

    def family_pages(self):
        """The family section of "Vodora & Devozovu": "Family" with its count of people, the
        user's own row (the preferred name over "You"), the invitee's row and "Add someone"; its
        "Family host" row opens the family host page, ready with "Answers for you in"; its back
        control returns."""
        self.begin("security: family")
        self.reveal("familySection", 60)
        self.wait_for("familySectionHeader", 30)
        self.wait_for("familyCapacity", 30)
        self.reveal("familyMemberSelf", 60)
        self.wait_for("familyMemberSelf", 30)
        self.wait_for("familyMemberYou", 30)
        self.reveal("familyInvitee", 60)
        self.wait_for("familyInvitee", 30)
        self.reveal("familyAddSomeoneRow", 30)
        self.wait_for("familyAddSomeoneRow", 30)
        self.shot("security-family")
        self.begin("security: family host")
        self.reveal("familyHostRow", 60)
        self.click("familyHostRow")
        self.wait_for("runnerSettingsView", 30)
        self.wait_for("runnerSettingsHeader", 30)
        self.wait_until("the family host page to be ready", lambda: self.shown("runnerSettingsReady"), 120,
                        lambda: json.dumps(self.prop("runnerSettingsView", "page")))
        self.wait_for("runnerAnswersFor", 30)
        self.shot("security-family-host")
        self.click("settingsBack")
        self.wait_until("the family host page to close", lambda: not self.find("runnerSettingsView"), 30)
        self.wait_for("cloudSyncView", 30)
        self.shot("security-family-back")

    # --- security pages (task: securitypages) -------------------------------------------------

    def security_pages(self):
        """Settings, "Vodora & Devozovu": the status header and "Only this device"; the family
        section and the family host page (family_pages); "Devices" lists "This device"; back;
        "Activity" opens its page; then back twice and "Close settings"."""
        self.begin("security: Vodora & Devozovu")
        self.click("sidebarSettings")
        self.wait_for("settingsMain", 60)
        self.click("settingsCloudSync")
        self.wait_for("cloudSyncView", 30)
        self.wait_for("syncStatusHeader", 30)
        self.reveal("onlyThisDevice", 60)
        self.wait_for("onlyThisDevice", 30)
        self.shot("security")
        self.family_pages()
        self.begin("security: devices")
        self.reveal("securityDevices", 30)
        self.click("securityDevices")
        self.wait_for("devicesView", 30)
        self.wait_for("thisDevice", 60)
        self.shot("security-devices")
        self.begin("security: back")
        self.click("settingsBack")
        self.wait_for("cloudSyncView", 30)
        self.shot("security-back")
        self.begin("security: activity")
        self.reveal("securityActivity", 30)
        self.click("securityActivity")
        self.wait_for("accessActivityView", 30)
        self.shot("security-activity")
        self.begin("security: close")
        self.click("settingsBack")
        self.wait_for("cloudSyncView", 30)
        self.click("settingsBack")
        self.wait_for("settingsMain", 30)
        self.click("settingsClose")
        self.wait_until("the settings sheet to close", lambda: not self.find("settingsSheet"), 30)
        self.shot("security-closed")

    # --- toasts -------------------------------------------------------------------------------

    def open_other_chat(self):
        """Selects the sidebar row whose conversation shows the other chat's message."""
        for index in range(self.count("sidebarChat")):
            self.ask(cmd="click", name=SELECTORS["sidebarChat"]["name"], index=index)
            deadline = time.monotonic() + 10 * self.slow
            while time.monotonic() < deadline:
                if self.driver.ask(cmd="find", name="bubbleText", text=OTHER_CHAT_MESSAGE).get("found"):
                    return
                time.sleep(0.25)
        raise StepFailed("no sidebar row opens the other chat")

    def toast_window_title(self, key):
        found = self.find(key) or {}
        windows = self.ask(cmd="windows").get("windows", [])
        index = found.get("window", -1)
        return windows[index].get("title") if 0 <= index < len(windows) else None

    def delete_and_undo(self):
        """The second conversation deleted from the "Chat" menu: "Conversation deleted" with
        "Undo" comes up in the toast panel over the window; Ctrl+Z brings it back, and
        "Conversation restored" follows."""
        self.begin("toasts: delete the second conversation")
        self.open_other_chat()
        self.click("chatMenu", 30)
        self.click_settled("deleteEntry", 30)
        self.click("deleteConfirm", 30)
        self.wait_for("toastDeleted", 30)
        self.wait_for("toastUndo", 30)
        if self.toast_window_title("toastDeleted") != TOAST_PANEL_TITLE:
            raise StepFailed("the toast is not in its panel: %s" % json.dumps(self.find("toastDeleted")))
        self.wait_until("the list to lose the conversation", lambda: self.count("sidebarChat") == 1, 30)
        self.shot("toast-deleted")
        self.begin("toasts: Ctrl+Z restores it")
        self.ask(cmd="key", key="Ctrl+Z")
        self.wait_for("toastRestored", 30)
        if self.toast_window_title("toastRestored") != TOAST_PANEL_TITLE:
            raise StepFailed("the restored toast is not in its panel")
        self.wait_until("the conversation to be listed again", lambda: self.count("sidebarChat") >= 2, 30)
        self.shot("toast-restored")

    # --- the run ----------------------------------------------------------------------------

    # --- delegate: a file and a link handed over by a second start -------------------------

    def session_bus_address(self):
        """The address of the running application's session bus (the run's own), read from the
        application's environment; none without one."""
        pids = []
        try:
            with open("/proc/%d/task/%d/children" % (self.app.pid, self.app.pid)) as children:
                pids = [int(pid) for pid in children.read().split()]
        except OSError:
            pass
        for pid in pids + [self.app.pid]:
            try:
                with open("/proc/%d/environ" % pid, "rb") as environ:
                    for entry in environ.read().split(b"\0"):
                        if entry.startswith(b"DBUS_SESSION_BUS_ADDRESS="):
                            return entry.split(b"=", 1)[1].decode()
            except OSError:
                continue
        return None

    def second_start(self, *arguments):
        """`vorla ARGUMENTS` on the running application's session bus: it hands them over and
        ends with status 0."""
        address = self.session_bus_address()
        if address is None:
            raise StepFailed("the application has no session bus of its own to hand links to")
        # A second start ends through main's return, so LeakSanitizer checks it. It draws
        # nothing: without Qt's GL integration, which on this display loads Mesa's swrast_dri.so
        # that libGLX_mesa unloads at exit, leaving a block only the driver's own data held to
        # be reported from no module at all (so no suppression could name it).
        env = dict(self.env, DBUS_SESSION_BUS_ADDRESS=address, QT_XCB_GL_INTEGRATION="none")
        with open(os.path.join(self.out, "vorla-second-start.log"), "ab") as log:
            started = subprocess.run([self.args.vorla] + list(arguments), stdout=log, stderr=subprocess.STDOUT,
                                     env=env, timeout=60 * self.slow)
        if started.returncode != 0:
            raise StepFailed("the second start of vorla %s ended with status %d" % (" ".join(arguments), started.returncode))

    def opened_file(self):
        """`vorla /path/notes.pdf`: the running application opens a new chat with the file."""
        self.begin("a file opened with vorla")
        notes = os.path.join(self.temp, "notes.pdf")
        with open(notes, "wb") as pdf:
            pdf.write(b"%PDF-1.4\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
                      b"2 0 obj << /Type /Pages /Kids [] /Count 0 >> endobj\n"
                      b"trailer << /Root 1 0 R >>\n%%EOF\n")
        self.second_start(notes)
        self.wait_for("documentTile", 30)
        self.wait_until("the chat to hold no reply of the earlier one", lambda: self.count("reply") == 0, 30)
        self.wait_until("the file's name in the composer",
                        lambda: self.driver.ask(cmd="find", text="notes.pdf", contains=True).get("found"), 30)
        self.shot("opened-file")

    def new_chat_link(self):
        """A second `vorla vorla://new-chat` starts a new chat: the file's tile is gone with the
        chat that held it."""
        self.begin("vorla://new-chat from a second start")
        self.second_start("vorla://new-chat")
        self.wait_until("a new chat without the file", lambda: not self.find("documentTile"), 30)
        self.wait_for("inputBar", 30)
        if self.count("reply") != 0:
            raise StepFailed("the new chat shows replies")
        self.shot("new-chat-link")

    # --- extensions: the desktop entry's chat action and the share program ------------------

    def run_on_app_bus(self, command, what):
        """`command` on the running application's session bus, in the run's environment."""
        address = self.session_bus_address()
        if address is None:
            raise StepFailed("the application has no session bus of its own for %s" % what)
        # A vorla it starts (vorla-share's, through the desktop entry) is a second start: without
        # the GL integration, as second_start says.
        env = dict(self.env, DBUS_SESSION_BUS_ADDRESS=address, QT_XCB_GL_INTEGRATION="none")
        with open(os.path.join(self.out, "extensions.log"), "ab") as log:
            done = subprocess.run(command, stdout=log, stderr=subprocess.STDOUT, env=env, timeout=60 * self.slow)
        if done.returncode != 0:
            raise StepFailed("%s ended with status %d" % (what, done.returncode))

    def new_chat_action(self):
        """The desktop entry's "New chat" action: ActivateAction("new-chat") on the application's
        bus interface starts a new chat in the window."""
        self.begin("the desktop entry's new-chat action")
        self.wait_until("a chat with replies to leave", lambda: self.count("reply") > 0, 30)
        self.run_on_app_bus(["gdbus", "call", "--session", "--dest", "ai.vorlaapp.vorla",
                             "--object-path", "/ai/vorlaapp/vorla",
                             "--method", "org.freedesktop.Application.ActivateAction", "new-chat", "[]", "{}"],
                            "ActivateAction(\"new-chat\")")
        self.wait_until("a new chat without replies", lambda: self.count("reply") == 0, 30)
        self.wait_for("inputBar", 30)
        self.shot("new-chat-action")

    def shared_file(self):
        """`vorla-share notes.pdf`: the file lands in the share inbox and the application, opened at
        its "share" link, starts a chat with it."""
        self.begin("a file shared with vorla-share")
        if not self.args.share:
            raise StepFailed("no vorla-share given (--share)")
        # vorla: links reach this build, as scripts/run installs it.
        root = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..", "..", ".."))
        self.run_on_app_bus([os.path.join(root, "scripts", "install-desktop-entry"), self.args.vorla],
                            "installing the desktop entry")
        notes = os.path.join(self.temp, "shared", "notes.pdf")
        os.makedirs(os.path.dirname(notes), exist_ok=True)
        with open(notes, "wb") as pdf:
            pdf.write(b"%PDF-1.4\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
                      b"2 0 obj << /Type /Pages /Kids [] /Count 0 >> endobj\n"
                      b"trailer << /Root 1 0 R >>\n%%EOF\n")
        self.run_on_app_bus([self.args.share, notes], "vorla-share notes.pdf")
        self.wait_for("documentTile", 30)
        self.wait_until("the file's name in the composer",
                        lambda: self.driver.ask(cmd="find", text="notes.pdf", contains=True).get("found"), 30)
        self.shot("shared-file")

    # notesvm: the notes view model behind the home screen.
    def notes_feed(self):
        """Once set up, the notes view model presents the feed: the home screen shows the feed view
        before any chat is started."""
        self.begin("the notes feed")
        self.wait_for("homeView", 30)
        self.wait_for("feedView", 30)
        self.shot("notes-feed")

    # --- the home feed ------------------------------------------------------------------------
    def shown(self, key):
        return self.find(key) is not None and self.prop(key, "visible") is True

    def empty_home(self):
        """Before there are notes the feed shows the empty home with its example."""
        self.begin("the empty home")
        self.wait_until("the empty home", lambda: self.shown("feedEmptyHome"), 30)
        self.shot("empty-home")

    def note_from_the_reply(self):
        """The reply to a message naming a weekday brings a held note: with the chat card closed the
        feed shows its sticky in place of the empty home; the sticky opens the note's screen, whose
        Back returns to the feed; the conversation opens again from the sidebar."""
        self.begin("the note in the feed")
        if self.find("pushPermissionContent"):
            raise StepFailed("the notification question came before the home showed a note")
        self.click("chatClose", 30)
        self.wait_until("the chat card to close", lambda: not self.shown("chatCard"), 30)
        self.notification_question()
        self.begin("the note's sticky")
        self.wait_until("the note's sticky", lambda: self.shown("feedSticky"), 120)
        self.wait_until("the empty home to go", lambda: not self.shown("feedEmptyHome"), 30)
        self.shot("note-sticky")
        self.begin("the note's screen")
        self.click("feedSticky", 30)
        self.wait_until("the note screen", lambda: self.shown("noteFocusView"), 30)
        self.shot("note-screen")
        self.begin("back to the feed")
        self.click("homeBack", 30)
        self.wait_until("the feed again", lambda: not self.shown("noteFocusView") and self.shown("feedSticky"), 30)
        self.shot("back-to-feed")
        self.begin("the conversation again")
        self.ask(cmd="click", text=CHAT_NAME)
        self.wait_until("the conversation in the card",
                        lambda: self.shown("chatCard") and self.driver.ask(cmd="find", name="bubbleText", text=FIRST_MESSAGE).get("found"), 30)
        self.shot("conversation-again")

    def chat_before_quitting(self):
        """The conversation the restart must bring back: the first one, open in the card."""
        self.begin("the chat left open")
        self.ask(cmd="click", text=CHAT_NAME)
        self.wait_until("the first conversation in the card",
                        lambda: self.shown("chatCard") and self.driver.ask(cmd="find", name="bubbleText", text=FIRST_MESSAGE).get("found"), 30)
        self.shot("chat-left-open")

    def home_restored(self):
        """After the restart the home comes back as it was left: the card on that conversation."""
        self.begin("the home restored")
        self.wait_until("the conversation restored in the card",
                        lambda: self.shown("chatCard") and self.driver.ask(cmd="find", name="bubbleText", text=FIRST_MESSAGE).get("found"), 60)
        self.shot("home-restored")

    # --- stickies ---------------------------------------------------------------------------
    def sticky_home(self):
        """The feed carries its notes: the sticky grids and the waiting pill's place, the pill
        shown only while something waits for the user's okay."""
        self.begin("the home's stickies")
        self.wait_for("homeNotes", 30)
        pill = self.find("homeWaitingPill")
        if pill is not None and self.prop("homeWaitingPill", "visible") and (self.prop("homeWaitingPill", "count") or 0) < 1:
            raise StepFailed("the waiting pill shows with nothing waiting")
        self.shot("home-stickies")

    # --- notify: notifications ---------------------------------------------------------------

    def notification_question(self):
        """With a push distributor on the bus, the first held note on the home asks the
        notification question: the home (with no chat shown) shows the note and the question,
        "Turn on notifications" answers it, the question closes and the application registers
        with the distributor."""
        self.begin("the notification question")
        # Asked only once a held note shows on the home.
        self.wait_for("pushPermissionContent", 120)
        self.shot("notification-question")
        # Only a registration the answer makes counts.
        while not self.distributor_calls.empty():
            self.distributor_calls.get_nowait()
        self.click("pushPermissionEnable", 30)
        self.wait_until("the notification question to close", lambda: not self.find("pushPermissionContent"), 60)
        try:
            call = self.distributor_calls.get(timeout=120 * self.slow)
        except queue.Empty:
            raise StepFailed("the application did not register with the push distributor")
        if call.get("method") != "Register":
            raise StepFailed("the push distributor got %s, not a registration" % json.dumps(call))
        self.shot("notifications-on")

    # --- quickchat: the global hot key and the quick-chat panel ------------------------------

    def press_hot_key(self):
        """The quick chat's hot key, pressed on the display through XTest as a person presses it
        (so the application gets it from its passive grab, not from the driver)."""
        if not self.args.press_keys:
            raise StepFailed("no vorla-press-keys given (--press-keys)")
        done = subprocess.run([self.args.press_keys, *QUICK_CHAT_KEYS], env=self.env, capture_output=True,
                              timeout=30 * self.slow)
        if done.returncode != 0:
            raise StepFailed("vorla-press-keys ended with status %d: %s" % (done.returncode, done.stderr.decode().strip()))

    def stands_still(self, selector, pause=0.5):
        """Whether the item `selector` finds is at the same place after `pause` seconds."""
        def place():
            found = self.driver.ask(cmd="find", **selector)
            return found.get("found") and (found.get("x"), found.get("y"), found.get("width"), found.get("height"))
        first = place()
        time.sleep(pause)
        return bool(first) and place() == first

    def quick_chat_window(self):
        """The quick-chat panel in the driver's window list: its index and what the list says."""
        for index, window in enumerate(self.ask(cmd="windows")["windows"]):
            if window.get("name") == "quickChatPanel":
                return index, window
        return None, {}

    def quick_chat(self):
        """The hot key opens the quick-chat panel with the keyboard in its composer; a message
        typed there and sent opens the chat card in the panel, where its reply streams in; the
        key again, while the panel has the keyboard, closes it."""
        self.begin("the quick chat's hot key")
        self.press_hot_key()
        self.wait_until("the quick-chat panel to show with the keyboard",
                        lambda: self.quick_chat_window()[1].get("visible") and self.quick_chat_window()[1].get("active"),
                        60, describe=lambda: json.dumps(self.ask(cmd="windows")))
        self.wait_for("quickChatView", 30)
        index, _ = self.quick_chat_window()
        self.wait_until("the panel's composer to have the keyboard",
                        lambda: self.driver.ask(cmd="find", name="composerTextArea", props=["activeFocus"], window=index)
                        .get("props", {}).get("activeFocus") is True, 30)
        self.shot_window("quick-chat-panel", index)

        self.begin("a message sent from the quick chat")
        in_panel = dict(window=index)
        replies = self.ask(cmd="count", **SELECTORS["reply"], **in_panel)["count"]
        self.ask(cmd="type", text=QUICK_CHAT_MESSAGE)
        self.ask(cmd="key", key="Return")
        # Sent: the panel's composer is empty again and the message is a row of its chat card.
        self.wait_until("the message in the panel's chat card",
                        lambda: self.driver.ask(cmd="find", name="composerTextArea", props=["text"], **in_panel)
                        .get("props", {}).get("text") == ""
                        and self.driver.ask(cmd="find", text=QUICK_CHAT_MESSAGE, **in_panel).get("found"), 60,
                        describe=lambda: json.dumps(self.driver.ask(cmd="find", name="composerTextArea", props=["text"],
                                                                    **in_panel)))
        self.wait_until("the reply in the panel",
                        lambda: self.ask(cmd="count", **SELECTORS["reply"], **in_panel)["count"] > replies, 180)
        # The picture once the panel's list rests at its newest end, the sent row in its place.
        self.wait_until("the panel's list to rest at its newest end",
                        lambda: self.driver.ask(cmd="find", props=["isAtNewestEnd"], **SELECTORS["messageList"],
                                                **in_panel).get("props", {}).get("isAtNewestEnd") is True
                        and self.stands_still({"text": QUICK_CHAT_MESSAGE, **in_panel}), 30)
        self.shot_window("quick-chat-reply", index)

        self.begin("the quick chat closes")
        self.press_hot_key()
        self.wait_until("the quick-chat panel to close", lambda: not self.quick_chat_window()[1].get("visible"), 60,
                        describe=lambda: json.dumps(self.ask(cmd="windows")))

    # --- push: a push relayed while the application is away --------------------------------

    def relayed_push(self):
        """With the application quit, the backend stand-in relays a push with a sealed preview to
        this device's push-token record: the distributor hands it to the application's push
        connector, the bus starts vorla-push-preview for it, and the service opens the preview
        with the device's secret and posts it as a notification. Its "default" action starts the
        application through the bus, at the conversation the push points to."""
        self.begin("a push relayed while the application is away")
        if self.push_preview_program() is None:
            raise StepFailed("no vorla-push-preview given (--push-preview) or built beside vorla-share")
        while not self.notifications.empty():
            self.notifications.get_nowait()
        answer = self.services_command({"push": {"email": EMAIL, "preview_title": PUSH_PREVIEW[0],
                                                 "preview_body": PUSH_PREVIEW[1]}})
        self.log("relayed: %s" % json.dumps(answer))
        pushed = answer.get("pushed")
        if not pushed:
            raise StepFailed("the push was not relayed: %s" % json.dumps(answer))
        sent = [delivery for delivery in pushed if delivery.get("outcome", "").startswith("sent")]
        if len(sent) != 1:
            raise StepFailed("one push-token record should have taken the push: %s" % json.dumps(pushed))
        if not sent[0].get("sealed"):
            raise StepFailed("the push went without a sealed preview (the record published no key)")
        try:
            shown = self.notifications.get(timeout=120 * self.slow)
        except queue.Empty:
            raise StepFailed("no notification was posted for the relayed push")
        if (shown.get("summary"), shown.get("body")) != PUSH_PREVIEW:
            raise StepFailed("the notification shows %s, not the opened preview %s"
                             % (json.dumps([shown.get("summary"), shown.get("body")]), json.dumps(PUSH_PREVIEW)))
        if "default" not in shown.get("actions", []):
            raise StepFailed("the notification has no default action: %s" % json.dumps(shown))
        self.session_command({"invoke": {"id": shown["id"], "action": "default"}})
        # The bus starts the application (opened_app_script) for the call the action makes.
        self.app = BusStarted(os.path.join(self.temp, "push-opened"), 300 * self.slow)
        self.app_log = open(os.path.join(self.out, "vorla-push-opened.log"), "ab")
        self.driver = self.connect(os.path.join(self.temp, "driver-push-opened.sock"))
        self.wait_for("inputBar", 180)
        self.wait_until("the pushed conversation's replies", lambda: self.count("reply") > 0, 60)
        self.shot("push-opened")

    def agent_link(self):
        """A second start with `vorla://link#ABCD-EFGH` opens the agents sheet at "Link an
        agent?" showing the code; Continue looks it up on the runner stand-in ("Local agent"),
        Approve (the owner check allowed by the private system bus's authority) links it, and
        Done shows the row "Local agent" with its spaces."""
        self.begin("agent link")
        for key, name in (("agentsScreen", "agentsView"), ("agentStartCheck", "agentLinkStartCheck"),
                          ("agentStartCheckCode", "agentLinkStartCheckCode"),
                          ("agentStartCheckContinue", "agentLinkStartCheckContinue"),
                          ("agentApproval", "agentLinkApproval"), ("agentApprove", "agentLinkApprovalApprove"),
                          ("agentLinked", "agentLinkLinked"), ("agentLinkedDone", "agentLinkLinkedDone")):
            SELECTORS[key] = {"name": name}
        self.second_start("vorla://link#ABCD-EFGH")
        self.wait_for("agentsScreen", 30)
        self.wait_for("agentStartCheck", 30)
        self.wait_until("the start check to show the code",
                        lambda: self.prop("agentStartCheckCode", "text") == "ABCD-EFGH", 30)
        self.shot("agent-link-start-check")
        self.click("agentStartCheckContinue")
        self.wait_for("agentApproval", 60)
        self.wait_until("the approval to name the agent",
                        lambda: self.driver.ask(cmd="find", name="agentLinkHero", props=["headline"])
                        .get("props", {}).get("headline") == "Local agent", 30)
        self.shot("agent-link-approval")
        self.click("agentApprove")
        self.wait_for("agentLinked", 60)
        self.shot("agent-link-linked")
        self.click("agentLinkedDone")
        self.wait_until("the row of the linked agent",
                        lambda: self.driver.ask(cmd="find", name="catalogRowTitle", text="Local agent").get("found"), 60)
        self.wait_until("its spaces under it",
                        lambda: self.driver.ask(cmd="find", name="catalogRowSubtitle", text="Personal notes").get("found")
                        or self.driver.ask(cmd="find", name="catalogRowSubtitle",
                                           text="Personal and family notes").get("found"), 30)
        self.shot("agent-link-row")
        self.click("connectorsClose")
        self.wait_until("the agents sheet to close", lambda: self.find("agentsScreen") is None, 30)

    def agents_setup_page(self):
        """The sidebar's Agents row opens the sheet; Claude's setup page loads from the stand-in."""
        self.begin("agents setup page")
        SELECTORS["sidebarAgents"] = {"name": "sidebarDestination_agents"}
        SELECTORS["agentsScreen"] = {"name": "agentsView"}
        SELECTORS["agentClaudeRow"] = {"name": "agentAvailableRow_CLAUDE"}
        SELECTORS["agentSetupPage"] = {"name": "agentSetupPage"}
        self.click("sidebarAgents")
        self.wait_for("agentsScreen", 30)
        self.click("agentClaudeRow")
        self.wait_for("agentSetupPage", 30)
        self.wait_until("Claude's setup page to load", lambda: self.prop("agentSetupPage", "phase") == "loaded", 60,
                        describe=lambda: self.prop("agentSetupPage", "phase"))
        self.shot("agents-setup-page")
        self.click("connectorsClose")
        self.wait_until("the agents sheet to close", lambda: self.find("agentsScreen") is None, 30)

    # --- agentlink: a private system bus whose authority allows the owner check ---------------

    def start_system_bus(self):
        """vorla-system-bus: a private system bus with a polkit authority that allows every
        check. Every later start of the application gets its address as DBUS_SYSTEM_BUS_ADDRESS,
        so the machine's own system bus is never touched and the owner check (agent approval)
        is confirmed without a prompt. The bus ends with the program."""
        self.begin("private system bus")
        self.system_bus = subprocess.Popen([self.args.system_bus], stdout=subprocess.PIPE, env=self.env,
                                           start_new_session=True)
        lines = queue.Queue()

        def read():
            for raw in self.system_bus.stdout:
                lines.put(raw)

        threading.Thread(target=read, daemon=True).start()
        try:
            first = json.loads(lines.get(timeout=30 * self.slow))
        except queue.Empty:
            raise StepFailed("vorla-system-bus printed no first line")
        self.env["DBUS_SYSTEM_BUS_ADDRESS"] = first["system_bus"]
        self.log("private system bus at %s" % first["system_bus"])

    def stop_system_bus(self):
        if self.system_bus is None:
            return
        if self.system_bus.poll() is None:
            self.system_bus.send_signal(signal.SIGTERM)
        try:
            self.system_bus.wait(timeout=30 * self.slow)
        except subprocess.TimeoutExpired:
            os.killpg(self.system_bus.pid, signal.SIGKILL)
            self.system_bus.wait()
        self.system_bus = None

    def run_with_stand_ins(self, steps, what):
        """Starts the stand-ins and both buses, runs `steps`, then stops everything; the run's exit
        status (0 when `what` passed)."""
        self.log("screenshots and logs: %s" % self.out)
        try:
            self.start_services()
            self.start_system_bus()
            self.start_session_bus()
            steps()
        except (StepFailed, OSError, ValueError) as failure:
            self.failed(failure)
            return 1
        finally:
            self.stop_app()
            self.stop_services()
            self.stop_system_bus()
            self.stop_session_bus()
        self.log("%s passed; screenshots in %s" % (what, self.out))
        shutil.rmtree(self.temp, ignore_errors=True)
        return 0

    def run(self):
        return self.run_with_stand_ins(self.first_run, "the first run")

    def first_run(self):
        self.start_app("first")
        self.onboarding()
        self.host_setup()
        self.notes_feed()
        self.empty_home()
        self.sticky_home()
        self.home_chat()
        self.rests_at_newest_end("first-message")
        self.thought_details()
        self.rename_from_menu()
        self.report_reply()
        self.note_from_the_reply()
        self.connectors_sheet()
        self.connector_authorization()
        self.another_chat()
        self.delete_and_undo()
        self.resize()
        self.settings_sheet()
        self.security_pages()
        self.chat_before_quitting()
        self.quit()
        self.restart_services()
        self.restart()
        self.home_restored()
        self.reopened_as_left()
        self.open_from_sidebar()
        self.send(SECOND_MESSAGE, "second-message")
        self.kill_after_send()
        self.long_message()
        self.new_chat_action()
        self.quick_chat()
        self.opened_file()
        self.new_chat_link()
        self.shared_file()
        self.agents_setup_page()
        self.agent_link()
        self.quit()
        self.relayed_push()
        self.quit()
        self.begin("stand-ins stop")
        status = self.stop_services()
        if status != 0:
            raise StepFailed("vorla-local-services stopped with status %d" % status)
        self.begin("no QML errors")
        errors = self.qml_errors()
        if errors:
            raise StepFailed("the application logged %d QML error line(s):\n  %s" % (len(errors), "\n  ".join(errors)))

    def qml_errors(self):
        """Each line of the application's output (the log of every start of it in this run) that
        reports a ReferenceError or TypeError, once, with its log's name and how often it showed."""
        seen = {}
        for name in sorted(os.listdir(self.out)):
            if not (name.startswith("vorla-") and name.endswith(".log")):
                continue
            with open(os.path.join(self.out, name), "rb") as log:
                for raw in log:
                    line = raw.decode("utf-8", "replace").strip()
                    if QML_ERROR.search(line):
                        key = (name, line)
                        seen[key] = seen.get(key, 0) + 1
        return ["%s: %s%s" % (name, line, "" if times == 1 else " (%d times)" % times)
                for (name, line), times in seen.items()]

    def failed(self, failure):
        print("FAILED at step \"%s\": %s" % (self.step, failure), file=sys.stderr, flush=True)
        if self.step != "no QML errors":
            for line in self.qml_errors():
                print("QML error so far: %s" % line, file=sys.stderr)
        if self.driver is not None and self.app is not None and self.app.poll() is None:
            path = os.path.join(self.out, "FAILED-%s.png" % self.step.replace(" ", "-"))
            try:
                answer = self.driver.ask(cmd="screenshot", path=path)
                print("screenshot of the failure: %s" % answer.get("path", answer.get("error")), file=sys.stderr)
                windows = self.driver.ask(cmd="windows")
                print("windows: %s" % json.dumps(windows), file=sys.stderr)
            except (StepFailed, OSError, ValueError):
                pass
        self.print_app_log_tail()
        print("screenshots and logs: %s (temporary homes kept in %s)" % (self.out, self.temp), file=sys.stderr)

    def print_app_log_tail(self, lines=80):
        """The end of the newest application log: a run seen only through its test output (CI)
        still shows why the application ended or what it did last."""
        if self.app_log is None:
            return
        try:
            self.app_log.flush()
        except (OSError, ValueError):
            pass
        try:
            with open(self.app_log.name, "rb") as log:
                tail = log.read().decode("utf-8", "replace").splitlines()[-lines:]
        except OSError:
            return
        print("the last %d lines of %s:" % (len(tail), self.app_log.name), file=sys.stderr)
        for line in tail:
            print("  " + line, file=sys.stderr)
        sys.stderr.flush()


def arguments(description):
    """The options every run over the stand-ins takes."""
    parser = argparse.ArgumentParser(description=description)
    parser.add_argument("--vorla", required=True)
    parser.add_argument("--services", required=True)
    parser.add_argument("--system-bus", required=True, help="vorla-system-bus")
    parser.add_argument("--out", required=True)
    parser.add_argument("--slow", type=float, default=1.0, help="multiplies every time limit")
    parser.add_argument("--session-services",
                        help="the vorla-session-services program (default: beside vorla-system-bus)")
    return parser


def main():
    parser = arguments(__doc__.splitlines()[0])
    parser.add_argument("--share", help="the vorla-share program")
    parser.add_argument("--press-keys", help="the vorla-press-keys program (XTest presses for the hot key)")
    parser.add_argument("--push-preview", help="the vorla-push-preview program (default: beside vorla-share)")
    return Run(parser.parse_args()).run()


if __name__ == "__main__":
    sys.exit(main())
