#!/usr/bin/python3
"""A host imaging application on this machine, written from the link's wire format alone.

Framing: a call is  name ':' decimal-length ':' payload ; an answer is  decimal-length ':' reply.
Payloads are records of three strings, each an unsigned 32-bit little-endian length and its bytes;
the first string is Shift_JIS node XML whose root names the method or event and whose children
carry their values in the attribute "value".

  kwel_host.py serve EVENT,EVENT,...
      Listens for the viewer's event connection, prints "PORTS <event port> <object port>", waits for
      the viewer (started with -UserPort:<event port> -ObjectPort:<object port>), drives its methods,
      prints "METHODS DONE", then takes the named events in that order and ends.
  kwel_host.py actions FOLDER WINDOW
      As serve, against a viewer whose document records what it is asked: drives Initialize,
      LoadVolume, GetCurrentStateInfo, SaveModified and SendDataToVarnel (WINDOW is a window of the
      viewer, FOLDER holds CT_7.vol, CT_8.vol and Volume.1) and checks their answers and the events
      OnSendDataToVarnelFinished (the first one is the viewer's own, for a window that has gone).
  kwel_host.py voxa PROGRAM DATA EVENT,...
      The same against the program, which it starts on DATA with both switches (the caution dialog
      is answered with xdotool on the virtual display); the named events must arrive at start-up,
      and CloseApplication must end the program.
  kwel_host.py standalone PROGRAM DATA TITLE
      Starts the program on DATA without switches and waits until a window of that title shows.
  kwel_host.py program TASK STEPS
      As serve, against the program that the test runs in its own process on TASK: when the file
      STEPS/features appears, the host's Initialize turns every feature but the two DICOM ones on
      and prints "FEATURES SENT"; when STEPS/load appears it opens the viewer's busy event by name,
      loads the task's volume with a patient, sees the event set while the load runs and asks
      QueryCanPrint, then prints "LOADED"; it takes the OnImagesSaved events of the XYZ and airway
      composites that the test saves and ends with a frame whose length is not a number, which
      must get no answer.
  kwel_host.py saves COUNT KEEP
      As serve, against the program that the test runs in its own process: takes COUNT OnStatusSaved
      events, copies each thumbnail while its event is answered to KEEP/<n>.bmp (n from 0) and
      prints "SAVED <width> <height> <status uid> <path>" for it.
  kwel_host.py late SECONDS
      Listens for the viewer's event connection and prints "PORTS <event port> <object port>" (the
      viewer started as for serve); answers the first event SECONDS late while it takes further
      connections of the viewer at once. Each event is printed as "EVENT <name> <connection number>"
      when it arrives; the host ends once an event of a later connection has been answered.
  kwel_host.py database TASK DATABASE PATIENT CTTASK COUNT
      As serve, against the program that the test runs in its own process: Initialize turns every
      feature on, LoadVolume loads TASK for the patient PATIENT in the CT task CTTASK, and "LOADED" is
      printed once the viewer shows it in its state. Each image of the events OnImagesSavedForDICOM
      then goes into the host's database: a DICOM file (secondary capture, explicit VR little endian)
      made from the viewer's raw file and its description, in DATABASE/<patient>/<CT task>/, the
      study of the event's CT task and a series of its own per event; "STORED <path>" is printed for
      each. Ends after COUNT images.
  kwel_host.py held TASK CTTASK STEPS
      As database, with the host's CT data management service (HTTP on 127.0.0.1, passed to
      Initialize as strUriKORVO) that keeps the owner of the CT task CTTASK in TASK: a task owned by
      another owner is refused (409). Once the viewer has loaded the task and given it back, another
      user takes it and "HELD" is printed; when STEPS/release appears that user gives it back and
      "RELEASED" is printed. Each OnStatusSaved event is printed as "SAVED <status uid>"; ends after
      one, checking that none came while the task was held, that the viewer's own requests were
      refused then, and that it gave the task back after its save.
  kwel_host.py calibration TASK STEPS
      As database (CT task "T-cal", patient "P-cal"), printing "LOADED"; then takes one
      SaveV2HuCoefficients event, checks its task and volume identifiers and prints
      "CALIBRATION <slope> <intercept> <reset>" with its values. When STEPS/reload appears it
      loads the task again (CT task "T-cal2") and prints "RELOADED" once the viewer shows it.

  kwel_host.py embed STEPS
      As serve, against the program that the test runs in its own process on an X display: makes an
      X window of its own (900 x 640 at (37, 23)) and sends Initialize with its id as hwndParent
      (every feature on), then prints "HOST <window id>". The test's steps are the files STEPS/0,
      STEPS/1, ... in turn, each one command: "children" prints "CHILDREN" and each child window of
      the host's window as " <id>,<x>,<y>,<width>,<height>"; "resize W H" resizes the window and
      prints "RESIZED W H"; "destroy" destroys it, prints "DESTROYED", then waits until the viewer
      closes the host's connection to its methods and prints "LINK ENDED".
  kwel_host.py picks TASK CTTASK STEPS
      As held, with the host's CT data management service keeping the CT task CTTASK in TASK:
      LoadVolume loads it for the patient "P-pick" and "LOADED" is printed once the viewer shows it.
      The test's steps are the files STEPS/0, STEPS/1, ... in turn: "state" prints "STATE <CT task>
      <volume ID> <status ID>" as GetCurrentStateInfo answers them (an empty text as "-"); "end"
      checks that every request the service had named CTTASK and was granted, and ends.

Exit status 0 when every check held; the failed checks are printed.
"""
import atexit
import ctypes
import fcntl
import mmap
import os
import re
import socket
import struct
import subprocess
import sys
import threading
import time
import uuid
import json
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
import xml.etree.ElementTree as ET

FAILURES = []
MUTEX = []


def check(condition, what):
    if not condition:
        FAILURES.append(what)
        print("FAILED: " + what, flush=True)


def record(xml_text):
    """A record of three strings whose first one is the XML text."""
    out = b""
    for s in (xml_text.encode("cp932"), b"", b""):
        out += struct.pack("<I", len(s)) + s
    return out


def request(method, **values):
    """Each value in the attribute "value" of its element; '__' in a name nests elements."""
    root = ET.Element(method)
    for name, value in values.items():
        node = root
        for part in name.split("__"):
            child = node.find(part)
            node = child if child is not None else ET.SubElement(node, part)
        node.set("value", value)
    return record("<?xml version='1.0' encoding='Shift_JIS' ?>\n" + ET.tostring(root, encoding="unicode") + "\n")


def hexw(text):
    """UTF-16 code units, four hexadecimal digits each."""
    data = text.encode("utf-16-le")
    return "".join("%04X" % struct.unpack_from("<H", data, i) for i in range(0, len(data), 2))


def parse_record(data):
    """The three strings of a record, or None when the bytes are not one."""
    strings, pos = [], 0
    for _ in range(3):
        if pos + 4 > len(data):
            return None
        (n,) = struct.unpack_from("<I", data, pos)
        pos += 4
        strings.append(data[pos:pos + n])
        pos += n
    return strings if pos == len(data) else None


def parse_xml(data):
    text = data.decode("cp932")
    return ET.fromstring(re.sub(r"^<\?xml[^>]*\?>", "", text.lstrip()))


class Stream:
    """Token and byte reading by the framing rules."""

    def __init__(self, sock):
        self.sock, self.buffer = sock, b""

    def byte(self):
        if not self.buffer:
            self.buffer = self.sock.recv(5000)
            if not self.buffer:
                raise EOFError
        b, self.buffer = self.buffer[:1], self.buffer[1:]
        return b

    def token(self):
        out = b""
        while True:
            b = self.byte()
            if b == b":":
                return out.decode("ascii")
            if b.isalnum() or b == b"_":
                out += b

    def take(self, n):
        while len(self.buffer) < n:
            more = self.sock.recv(65536)
            if not more:
                raise EOFError
            self.buffer += more
        out, self.buffer = self.buffer[:n], self.buffer[n:]
        return out


def length_of(token):
    digits = re.match(r"\d*", token).group(0)
    return int(digits) if digits else 0


class EventServer(threading.Thread):
    """Serves the viewer's calls of OnKwelEvent on its one connection."""

    def __init__(self, listener):
        super().__init__(daemon=True)
        self.listener, self.events, self.connected = listener, [], threading.Event()
        self.lock = threading.Lock()
        self.on_event = None  # called with each event's root before the answer goes back

    def run(self):
        conn, peer = self.listener.accept()
        check(peer[0] == "127.0.0.1", "the viewer connects from loopback")
        self.connected.set()
        stream = Stream(conn)
        try:
            while True:
                name = stream.token()
                payload = stream.take(length_of(stream.token()))
                check(name == "OnKwelEvent", "events arrive as OnKwelEvent, not " + name)
                strings = parse_record(payload)
                check(strings is not None and strings[1] == b"" and strings[2] == b"", "event record of three strings")
                root = parse_xml(strings[0]) if strings else None
                if self.on_event is not None and root is not None:
                    self.on_event(root)
                with self.lock:
                    self.events.append(root)
                reply = request("OnKwelEventReply", ulReturnValue="0", strErrorString="")
                conn.sendall(b"%d:" % len(reply) + reply)
        except (EOFError, OSError):
            pass

    def wait_for(self, count, seconds):
        deadline = time.time() + seconds
        while time.time() < deadline:
            with self.lock:
                if len(self.events) >= count:
                    return list(self.events)
            time.sleep(0.05)
        with self.lock:
            return list(self.events)


class Caller:
    def __init__(self, port, seconds=10):
        deadline = time.time() + seconds
        while True:
            try:
                self.sock = socket.create_connection(("127.0.0.1", port), timeout=30)
                break
            except OSError:
                if time.time() > deadline:
                    raise
                time.sleep(0.1)
        self.stream = Stream(self.sock)

    def raw(self, data):
        self.sock.sendall(data)
        return self.stream.take(length_of(self.stream.token()))

    def call(self, method, **values):
        payload = request(method, **values)
        reply = self.raw(b"%s:%d:" % (method.encode("ascii"), len(payload)) + payload)
        strings = parse_record(reply)
        check(strings is not None, method + " answers a record")
        root = parse_xml(strings[0])
        check(root.tag == "VoxaReturnValue", method + " answers VoxaReturnValue")
        code = root.find("ulReturnValue").get("value")
        text = root.find("strErrorString").get("value")
        return code, text, root


def runtime_folder():
    """The folder of this user's named mutexes and events, as the viewer's platform layer makes it."""
    runtime = os.environ.get("XDG_RUNTIME_DIR")
    folder = os.path.join(runtime, "halvex") if runtime else "/tmp/halvex-%d" % os.getuid()
    os.makedirs(folder, mode=0o700, exist_ok=True)
    return folder


class NamedEvent:
    """The viewer's named manual-reset event, opened by its name: the file "<name>.event" in the
    runtime folder, mapped; its words (ready, state, set count) are guarded by the process-shared
    mutex at offset 16, and the condition at offset 64 (monotonic clock) is broadcast on each set."""

    EOWNERDEAD, ETIMEDOUT = 130, 110

    class Timespec(ctypes.Structure):
        _fields_ = [("tv_sec", ctypes.c_long), ("tv_nsec", ctypes.c_long)]

    def __init__(self, name):
        fd = os.open(os.path.join(runtime_folder(), name + ".event"), os.O_RDWR)
        try:
            self.map = mmap.mmap(fd, 128)
        finally:
            os.close(fd)
        self.cells = (ctypes.c_char * 128).from_buffer(self.map)
        base = ctypes.addressof(self.cells)
        self.mutex, self.cond = ctypes.c_void_p(base + 16), ctypes.c_void_p(base + 64)
        self.libc = ctypes.CDLL(None)

    def words(self):
        return struct.unpack_from("<4I", self.map, 0)

    def lock(self):
        if self.libc.pthread_mutex_lock(self.mutex) == self.EOWNERDEAD:
            self.libc.pthread_mutex_consistent(self.mutex)

    def set_count(self):
        self.lock()
        try:
            return self.words()[2]
        finally:
            self.libc.pthread_mutex_unlock(self.mutex)

    def wait_set(self, seen, seconds):
        """True once the event is set, or was set after the set count seen; False after the time."""
        deadline = time.clock_gettime(time.CLOCK_MONOTONIC) + seconds
        until = self.Timespec(int(deadline), int((deadline % 1) * 1e9))
        self.lock()
        try:
            while True:
                _, state, count, _ = self.words()
                if state or count != seen:
                    return True
                rc = self.libc.pthread_cond_timedwait(self.cond, self.mutex, ctypes.byref(until))
                if rc == self.EOWNERDEAD:
                    self.libc.pthread_mutex_consistent(self.mutex)
                elif rc == self.ETIMEDOUT:
                    _, state, count, _ = self.words()
                    return bool(state) or count != seen
        finally:
            self.libc.pthread_mutex_unlock(self.mutex)


def hold_user_mutex():
    """The host's user mutex, held while the host runs: the viewer's named mutexes are lock files
    in the user's runtime folder, and the viewer ends the link once it can take this one."""
    folder = runtime_folder()
    name = "kwelhost-%d" % os.getpid()
    path = os.path.join(folder, name + ".lock")
    handle = open(path, "a+")
    fcntl.flock(handle, fcntl.LOCK_EX)
    atexit.register(lambda: os.path.exists(path) and os.unlink(path))
    return name, handle


def drive_methods(caller, in_process):
    code, text, root = caller.call("Initialize")
    check(code == "0" and text == "", "Initialize answers 0")
    check(root.find("strBusyMutex").get("value") == "Voxa-Event-Busy-14BCBFAD-2779-41c3-9462-48D0CDEB6A83",
          "Initialize names the busy event")
    check(root.find("VersionInfo/strAppName").get("value") != "", "Initialize names the program")
    check(re.fullmatch(r"-?\d+", root.find("hwndVoxa").get("value")) is not None, "Initialize gives the window")
    check(caller.raw(b"\r\nInit ialize:0:")[4:5] == b"<", "a name with a line end and a blank still reaches Initialize")
    check(caller.raw(b"NoSuchMethod:0:") == b"MethodIsNotRegisterd", "an unknown method is not registered")
    name = MUTEX[0].encode("ascii")
    check(caller.raw(b"SetUserMutex:%d:%s" % (len(name), name)) == b"OK", "SetUserMutex answers OK")

    for b_set, modified in (("1", "1"), ("abc", "0"), ("1", "1"), ("0", "0")):
        check(caller.call("SetModifiedFlag", bSet=b_set)[0] == "0", "SetModifiedFlag answers 0")
        check(caller.call("IsModified")[0] == modified, "IsModified after bSet %s is %s" % (b_set, modified))
    code, text, _ = caller.call("QueryCanPrint")
    if in_process:
        check((code, text) == ("0", "There is no volume data loaded."), "QueryCanPrint without a volume")
    else:
        check(code in ("0", "1"), "QueryCanPrint answers 0 or 1")
    for method in ("RefreshVolumeList", "Lock", "Unlock", "CancelOperations"):
        check(caller.call(method)[0] == "0", method + " answers 0")
    code, text, _ = caller.call("LoadVolume", strCTTaskID="T1", strVolumeFolder="/nonexistent/task", strVolumeID="7")
    check((code, text) == ("2", "Unable to find matching volume file for 7 in /nonexistent/task"),
          "LoadVolume of a missing volume answers 2: " + text)

    # The viewer's user interface holds until released; the listener keeps answering meanwhile.
    check(caller.call("SetBusy", bSet="1")[0] == "0", "SetBusy 1 answers 0")
    time.sleep(0.3)
    check(caller.call("IsModified")[0] == "0", "methods are answered during the hold")
    check(caller.call("SetBusy", bSet="0")[0] == "0", "SetBusy 0 answers 0")


def drive_actions(caller, folder, window):
    """The host's actions; every call after a queued request waits until the viewer carried it out,
    because GetCurrentStateInfo runs on the viewer's user-interface thread behind the queue."""
    def state():
        code, text, root = caller.call("GetCurrentStateInfo")
        check((code, text) == ("0", ""), "GetCurrentStateInfo answers 0: %s %s" % (code, text))
        return {c.tag: c.get("value") for c in root}

    for values in ({"bEnableImplantPlanning": "1"},
                   {"bEnableImplantPlanning": "1", "bEnableZRKD": "7", "hwndParent": window},
                   {"strUriKORVO": "http://127.0.0.1:1/korvo", "hwndParent": "123456789"}):
        check(caller.call("Initialize", **values)[0] == "0", "Initialize answers 0")
        state()

    loads = []

    def load(volume="7", status="", **values):
        """Each load has a task ID of its own; the state shows it once the viewer carried it out."""
        loads.append(volume)
        task = "T%d" % len(loads)
        code, text, _ = caller.call("LoadVolume", strVolumeFolder=folder, strVolumeID=volume, strCTTaskID=task,
                                    strStatusID=status, **values)
        check(code == "0", "LoadVolume answers 0: " + text)
        deadline = time.time() + 20
        got = state()
        while got.get("strCTTaskID") != task and time.time() < deadline:
            time.sleep(0.02)
            got = state()
        check(got.get("strCTTaskID") == task, "LoadVolume %s was carried out" % task)
        return got

    rotation = {"RotationHistory__v3ddY": "0,1,0", "RotationHistory__v3ddZ": "0,0,1"}
    load(SliceSettings__dWindowWidth="0", SliceSettings__dWindowCenter="0", SliceSettings__dThicknessMM="2.5",
         **rotation)
    load(SliceSettings__dWindowWidth="0", SliceSettings__dWindowCenter="40")
    load(SliceSettings__dWindowWidth="400", SliceSettings__dWindowCenter="100", SliceSettings__bNegative="1")
    load(status="S1", SliceSettings__dWindowWidth="300", SliceSettings__dThicknessMM="9", bCTZInvert="1",
         bHasScoutImage="1", **rotation)
    # An empty hexadecimal patient ID: the older form, which has no comments.
    got = load(volume="8", PatientData__strhexwstrPatientID="", PatientData__strPatientID="P-old",
               PatientData__Name__Kanji__strFamily="山田", PatientData__strhexwstrPatientComments=hexw("hex note"),
               PatientData__Contact__strPhone1="0123")
    check(got.get("strPatientID") == "P-old", "the older form's patient ID: %s" % got.get("strPatientID"))
    got = load(PatientData__strhexwstrPatientID=hexw("P-1"), PatientData__Name__Kanji__strhexwstrFamily=hexw("髙橋"),
               PatientData__Name__Kana__strhexwstrGiven=hexw("タロウ"),
               PatientData__Name__Alphabet__strhexwstrGiven=hexw("Ωmega€"),
               PatientData__strhexwstrPatientComments=hexw("note"), PatientData__strPatientID="P-old")
    check(got == {"ulReturnValue": "0", "strErrorString": "", "strPatientID": "P-1", "strCTTaskID": "T6",
                  "strVolumeID": "7", "strStatusID": "", "bModified": "0"}, "the state after LoadVolume: %s" % got)

    code, text, root = caller.call("SaveModified", strhexwstrStatusName=hexw("Scan"))
    got = {c.tag: c.get("value") for c in root}
    check(got == {"ulReturnValue": "0", "strErrorString": "", "strPatientID": "P-1", "strCTTaskID": "T6",
                  "strVolumeID": "7", "strImagePath": folder + "/thumb.bmp", "strStatusID": "U-Scan"},
          "SaveModified answers the saved state: %s" % got)
    check(state().get("strStatusID") == "U-Scan", "the state names the saved status")
    code, text, root = caller.call("SaveModified", strhexwstrStatusName=hexw("Fail"))
    check((code, text, len(list(root))) == ("2147500037", "Failed to save Voxa state", 2),
          "a failed save answers E_FAIL: %s %s" % (code, text))
    load(volume="")  # the folder's only volume, Volume.1: the state goes to DVStatus.xml
    code, text, root = caller.call("SaveModified", strhexwstrStatusName=hexw("Scan"))
    check((code, root.find("strVolumeID").get("value")) == ("0", ""), "SaveModified without a volume ID")

    for hwnd in ("0", "abc", "99999999999999999999"):
        check(caller.call("SendDataToVarnel", hwndVarnel=hwnd)[:2] == ("6", "Invalid window handle"),
              "SendDataToVarnel to no window answers 6: " + hwnd)
    for _ in range(3):  # the template choice is cancelled, left empty, then made
        check(caller.call("SendDataToVarnel", hwndVarnel=window)[:2] == ("0", ""), "SendDataToVarnel answers 0")
        state()

    # While the host holds the user interface, the methods that need it fail at once.
    check(caller.call("SetBusy", bSet="1")[0] == "0", "SetBusy 1 answers 0")
    started = time.time()
    for method, values in (("GetCurrentStateInfo", {}), ("SaveModified", {"strhexwstrStatusName": hexw("Held")}),
                           ("SendDataToVarnel", {"hwndVarnel": window})):
        check(caller.call(method, **values)[0] == "2147500037", method + " during a hold answers E_FAIL")
    check(time.time() - started < 5, "the held methods answer without waiting")
    check(caller.call("SetBusy", bSet="0")[0] == "0", "SetBusy 0 answers 0")
    check(state().get("strVolumeID") == "", "after the hold the state is answered again")


def check_varnel_events(roots):
    got = [(r.tag, r.find("ulReturnValue").get("value"), r.find("strErrorString").get("value")) for r in roots]
    name = "OnSendDataToVarnelFinished"
    check(got == [(name, "6", "Invalid window handle"), (name, "63", "User cancelled"),
                  (name, "2", "No valid varnel template selected."), (name, "0", "")],
          "the print hand-over events: %s" % got)


def actions(folder, window):
    events, caller = serve_viewer()
    drive_actions(caller, folder, window)
    check_varnel_events(events.wait_for(4, 30))
    caller.sock.close()


def check_events(roots, names):
    check([r.tag for r in roots] == names, "events %s arrived as %s" % (names, [r.tag for r in roots]))
    for root in roots:
        for child in root.iter():
            if child.tag.startswith("strhexw"):
                check(re.fullmatch(r"([0-9A-F]{4})*", child.get("value")) is not None, child.tag + " is hexadecimal")


def listen():
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.bind(("127.0.0.1", 0))
    listener.listen(1)
    probe = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    probe.bind(("127.0.0.1", 0))
    object_port = probe.getsockname()[1]
    probe.close()
    return listener, listener.getsockname()[1], object_port


def serve_viewer(seconds=30):
    """Prints the ports, takes the viewer's event connection and connects to its methods."""
    listener, event_port, object_port = listen()
    print("PORTS %d %d" % (event_port, object_port), flush=True)
    events = EventServer(listener)
    events.start()
    check(events.connected.wait(seconds), "the viewer connects to the host")
    return events, Caller(object_port)


def check_bad_length_ends_the_link(caller):
    """A frame whose length is not decimal digits is not run: no answer, the connection ends."""
    caller.sock.sendall(b"CloseApplication:abc:")
    caller.sock.settimeout(30)
    try:
        answer = caller.sock.recv(100)
    except OSError:
        answer = b"(no end)"
    check(answer == b"", "CloseApplication:abc: gets no answer and ends the connection: %r" % answer)


def serve(names):
    events, caller = serve_viewer()
    drive_methods(caller, True)
    check(caller.call("CloseApplication")[0] == "0", "CloseApplication answers 0 when not modified")
    print("METHODS DONE", flush=True)
    check_events(events.wait_for(len(names), 30), names)
    check_bad_length_ends_the_link(caller)
    caller.sock.close()


def late(seconds):
    listener, event_port, object_port = listen()
    print("PORTS %d %d" % (event_port, object_port), flush=True)
    answered_later = threading.Event()

    def serve_connection(conn, number):
        stream = Stream(conn)
        try:
            while True:
                name = stream.token()
                payload = stream.take(length_of(stream.token()))
                check(name == "OnKwelEvent", "events arrive as OnKwelEvent, not " + name)
                strings = parse_record(payload)
                root = parse_xml(strings[0]) if strings else None
                print("EVENT %s %d" % (root.tag if root is not None else "?", number), flush=True)
                if number == 1:
                    time.sleep(seconds)
                reply = request("OnKwelEventReply", ulReturnValue="0", strErrorString="")
                conn.sendall(b"%d:" % len(reply) + reply)
                if number > 1:
                    answered_later.set()
        except (EOFError, OSError):
            pass

    def accept_connections():
        number = 0
        while True:
            conn, peer = listener.accept()
            check(peer[0] == "127.0.0.1", "the viewer connects from loopback")
            number += 1
            threading.Thread(target=serve_connection, args=(conn, number), daemon=True).start()

    threading.Thread(target=accept_connections, daemon=True).start()
    check(answered_later.wait(60), "an event comes on a later connection and is answered")


def wait_for_file(path, seconds):
    deadline = time.time() + seconds
    while not os.path.exists(path) and time.time() < deadline:
        time.sleep(0.05)
    check(os.path.exists(path), "the test's step " + os.path.basename(path))


def program(task, steps):
    events, caller = serve_viewer(240)  # the program starts and loads its task first
    wait_for_file(os.path.join(steps, "features"), 240)
    switches = ("bEnableZRKD", "bEnableImplantPlanning", "bEnableZoomReconstruction", "bEnableDicomStorage",
                "bEnableDicomSave", "bEnableOrvella", "bEnableSellan", "bEnableDrawNerveCanal",
                "bEnableAirwayDrawing")
    values = {name: "0" if "Dicom" in name else "1" for name in switches}
    code, _, root = caller.call("Initialize", **values)
    check(code == "0", "Initialize without DICOM answers 0")
    print("FEATURES SENT", flush=True)

    wait_for_file(os.path.join(steps, "load"), 120)
    busy = NamedEvent(root.find("strBusyMutex").get("value"))
    seen = busy.set_count()
    code, text, _ = caller.call("LoadVolume", strVolumeFolder=task, strVolumeID="0", strCTTaskID="T-host",
                                PatientData__strhexwstrPatientID=hexw("P-42"))
    check(code == "0", "LoadVolume of the task answers 0: " + text)
    check(busy.wait_set(seen, 60), "the busy event is seen set while the document loads")
    deadline, got = time.time() + 120, {}
    while time.time() < deadline:
        code, text, root = caller.call("GetCurrentStateInfo")
        got = {c.tag: c.get("value") for c in root}
        if code == "0" and got.get("strCTTaskID") == "T-host" and busy.words()[1] == 0:
            break
        time.sleep(0.1)
    check(got.get("strPatientID") == "P-42", "the state names the host's patient: %s" % got)
    answer = None
    while time.time() < deadline:
        answer = caller.call("QueryCanPrint")[:2]
        if answer[1] != "There is no volume data loaded.":
            break
        time.sleep(0.1)
    check(answer in (("1", ""), ("0", "Please select a panorama and at least one cross section before printing.")),
          "QueryCanPrint after the load with a patient: %s" % (answer,))
    print("LOADED", flush=True)

    deadline, saved = time.time() + 120, []
    while len(saved) < 2 and time.time() < deadline:
        saved = [r for r in events.wait_for(0, 0) if r is not None and r.tag == "OnImagesSaved"]
        time.sleep(0.1)
    images = sorted((os.path.basename(i.find("strImagePath").get("value")).split("_")[0],
                     i.find("strImageType").get("value")) for r in saved for i in r.iter("Image"))
    check(images == [("AirwayView", "CT_OTHER"), ("XYZView", "CT_OTHER")],
          "the saved composites' image types: %s" % images)
    check_bad_length_ends_the_link(caller)


def bitmap_size(path):
    """Width and height of a Windows bitmap file, or None when it is none."""
    try:
        with open(path, "rb") as f:
            head = f.read(26)
    except OSError:
        return None
    if len(head) < 26 or head[:2] != b"BM":
        return None
    width, height = struct.unpack_from("<ii", head, 18)
    return width, abs(height)


def saves(count, keep):
    """Takes the viewer's OnStatusSaved events; each thumbnail is read while its event is being
    answered (the next save may write the same file), copied to KEEP/<n>.bmp and printed as
    "SAVED <width> <height> <uid> <path>"."""
    events, caller = serve_viewer(240)
    saved = []

    def take(root):
        if root.tag != "OnStatusSaved":
            return
        path = root.find("strImagePath").get("value")
        check(os.path.basename(path).startswith("XYZThumbnail_") and path.endswith(".bmp"),
              "the thumbnail's name: " + path)
        size = bitmap_size(path)
        check(size is not None, "the thumbnail is a bitmap file: " + path)
        if size:
            with open(path, "rb") as source, open(os.path.join(keep, "%d.bmp" % len(saved)), "wb") as copy:
                copy.write(source.read())
        print("SAVED %d %d %s %s" % (size + (root.find("strStatusID").get("value"), path)) if size
              else "SAVED 0 0 - -", flush=True)
        saved.append(root)

    events.on_event = take
    deadline = time.time() + 600
    while len(saved) < count and time.time() < deadline:
        time.sleep(0.05)
    check(len(saved) == count, "%d OnStatusSaved events of %d" % (len(saved), count))
    caller.sock.close()


def dicom_uid(name=None):
    """A UID under 2.25: the name's, or a new one."""
    return "2.25.%d" % (uuid.uuid5(uuid.NAMESPACE_OID, name) if name else uuid.uuid4()).int


def dicom_element(group, element, vr, value):
    """One data element, explicit VR little endian; text values padded to an even length."""
    if isinstance(value, str):
        value = value.encode("ascii")
        if len(value) % 2:
            value += b"\0" if vr == "UI" else b" "
    elif isinstance(value, int):
        value = struct.pack("<H", value)
    elif len(value) % 2:
        value += b"\0"
    head = struct.pack("<HH", group, element) + vr.encode("ascii")
    if vr in ("OB", "OW", "UN", "UT", "SQ"):
        return head + b"\0\0" + struct.pack("<I", len(value)) + value
    return head + struct.pack("<H", len(value)) + value


SECONDARY_CAPTURE = "1.2.840.10008.5.1.4.1.1.7"
EXPLICIT_LITTLE = "1.2.840.10008.1.2.1"


def write_dicom(path, image, patient, task, series):
    """The viewer's raw image of the description as a secondary-capture DICOM file."""
    value = {c.tag: c.get("value") for c in image}
    width, height = int(value["uipxWidth"]), int(value["uipxHeight"])
    depth, colour = int(value["iBitDepth"]), value["bIsColor"] == "1"
    with open(value["strImagePath"], "rb") as raw:
        data = raw.read()
    if colour or depth == 32:  # blue, green, red, unused per pixel
        check(len(data) == width * height * 4, "the colour raw file holds %dx%d pixels" % (width, height))
        pixels = bytearray(width * height * 3)
        pixels[0::3], pixels[1::3], pixels[2::3] = data[2::4], data[1::4], data[0::4]
        samples, photometric, bits = 3, "RGB", 8
    else:
        bits = 16 if depth == 16 else 8
        check(len(data) == width * height * bits // 8, "the raw file holds %dx%d pixels" % (width, height))
        pixels, samples, photometric = data, 1, "MONOCHROME2"
    instance = dicom_uid()
    meta = (dicom_element(0x0002, 0x0001, "OB", b"\0\1") + dicom_element(0x0002, 0x0002, "UI", SECONDARY_CAPTURE)
            + dicom_element(0x0002, 0x0003, "UI", instance) + dicom_element(0x0002, 0x0010, "UI", EXPLICIT_LITTLE))
    spacing = value["dmmPixelSize"]
    elements = [
        (0x0008, 0x0016, "UI", SECONDARY_CAPTURE), (0x0008, 0x0018, "UI", instance), (0x0008, 0x0060, "CS", "OT"),
        (0x0008, 0x103E, "LO", value["strImageType"]), (0x0010, 0x0020, "LO", patient),
        (0x0020, 0x000D, "UI", dicom_uid(task)), (0x0020, 0x000E, "UI", series), (0x0020, 0x0010, "SH", task),
        (0x0028, 0x0002, "US", samples), (0x0028, 0x0004, "CS", photometric),
    ]
    if samples == 3:
        elements.append((0x0028, 0x0006, "US", 0))
    elements += [
        (0x0028, 0x0010, "US", height), (0x0028, 0x0011, "US", width), (0x0028, 0x0030, "DS", spacing + "\\" + spacing),
        (0x0028, 0x0100, "US", bits), (0x0028, 0x0101, "US", bits), (0x0028, 0x0102, "US", bits - 1),
        (0x0028, 0x0103, "US", 0), (0x0028, 0x1050, "DS", value["uiWindowCenter"]),
        (0x0028, 0x1051, "DS", value["uiWindowWidth"]), (0x7FE0, 0x0010, "OW" if bits == 16 else "OB", bytes(pixels)),
    ]
    with open(path, "wb") as out:
        out.write(b"\0" * 128 + b"DICM" + dicom_element(0x0002, 0x0000, "UL", struct.pack("<I", len(meta))) + meta)
        for element in elements:
            out.write(dicom_element(*element))


def load_linked(task, ct_task, patient, **initialize):
    """The viewer's link with every feature on (and the given Initialize values), the task loaded for
    the patient in the CT task, once the viewer shows it in its state."""
    events, caller = serve_viewer(240)  # the program starts and loads its task first
    switches = ("bEnableZRKD", "bEnableImplantPlanning", "bEnableZoomReconstruction", "bEnableDicomStorage",
                "bEnableDicomSave", "bEnableOrvella", "bEnableSellan", "bEnableDrawNerveCanal",
                "bEnableAirwayDrawing")
    values = dict({name: "1" for name in switches}, **initialize)
    check(caller.call("Initialize", **values)[0] == "0", "Initialize answers 0")
    code, text, _ = caller.call("LoadVolume", strVolumeFolder=task, strVolumeID="0", strCTTaskID=ct_task,
                                PatientData__strhexwstrPatientID=hexw(patient))
    check(code == "0", "LoadVolume of the task answers 0: " + text)
    deadline, got = time.time() + 120, {}
    while time.time() < deadline and got.get("strCTTaskID") != ct_task:
        got = {c.tag: c.get("value") for c in caller.call("GetCurrentStateInfo")[2]}
        time.sleep(0.1)
    check(got.get("strPatientID") == patient, "the state names the host's patient: %s" % got)
    return events, caller


def database(task, folder, patient, ct_task, count):
    events, caller = load_linked(task, ct_task, patient)
    print("LOADED", flush=True)

    store = os.path.join(folder, patient, ct_task)
    os.makedirs(store, exist_ok=True)
    stored, taken, deadline = 0, 0, time.time() + 120
    while stored < count and time.time() < deadline:
        events_now = events.wait_for(0, 0)
        for root in events_now[taken:]:
            if root is None or root.tag != "OnImagesSavedForDICOM":
                continue
            check(root.find("strPatientID").get("value") == patient, "the images' patient")
            check(root.find("strCTTaskID").get("value") == ct_task, "the images' CT task")
            series = dicom_uid()
            for image in root.iter("Image"):
                stored += 1
                path = os.path.join(store, "IM%04d.dcm" % stored)
                write_dicom(path, image, root.find("strPatientID").get("value"),
                            root.find("strCTTaskID").get("value"), series)
                print("STORED " + path, flush=True)
        taken = len(events_now)
        time.sleep(0.05)
    check(stored == count, "%d images stored, %d expected" % (stored, count))
    caller.sock.close()


def voxa(program, data, names):
    listener, event_port, object_port = listen()
    viewer = subprocess.Popen([program, data, "-ObjectPort:%d" % object_port, "-UserPort:%d" % event_port],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        events = EventServer(listener)
        events.start()
        deadline = time.time() + 120
        while not events.connected.wait(1) and time.time() < deadline and viewer.poll() is None:
            # The caution dialog at start-up: its default button.
            subprocess.run(["xdotool", "key", "Return"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        check(events.connected.is_set(), "the program connects to the host")
        if not events.connected.is_set():
            return
        check_events(events.wait_for(len(names), 60), names)
        caller = Caller(object_port)
        drive_methods(caller, False)
        check(caller.call("CloseApplication")[0] == "0", "CloseApplication answers 0 when not modified")
        try:
            check(viewer.wait(60) == 0, "the program ends after CloseApplication")
        except subprocess.TimeoutExpired:
            check(False, "the program ends after CloseApplication")
    finally:
        if viewer.poll() is None:
            viewer.kill()
            viewer.wait()


def standalone(program, data, title):
    viewer = subprocess.Popen([program, data], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        found, deadline = False, time.time() + 120
        while not found and time.time() < deadline and viewer.poll() is None:
            subprocess.run(["xdotool", "key", "Return"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            time.sleep(1)
            search = subprocess.run(["xdotool", "search", "--name", "^" + re.escape(title)],
                                    stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
            found = search.returncode == 0 and search.stdout.strip() != b""
        check(found, "a window titled " + title)
    finally:
        viewer.kill()
        viewer.wait()


class TaskService:
    """The CT data management service of one task: its folder, its owner, the requests taken."""

    def __init__(self, ct_task, folder):
        self.path = "/api/korvo/v1/ctDirs/" + ct_task
        self.folder, self.owner, self.requests, self.strays = folder, None, [], []
        self.lock = threading.Lock()
        service = self

        class Handler(BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def log_message(self, *args):
                pass

            def answer(self, status, body):
                data = json.dumps(body).encode("utf-8")
                self.send_response(status)
                self.send_header("Content-Type", "application/json")
                self.send_header("Content-Length", str(len(data)))
                self.end_headers()
                self.wfile.write(data)

            def do_GET(self):
                if self.path.split("?")[0] != service.path:
                    service.stray(self.path)
                    return self.answer(404, {"code": 404})
                self.answer(200, {"code": 200, "result": {"path": service.folder}})

            def do_PUT(self):
                length = int(self.headers.get("Content-Length") or 0)
                body = json.loads(self.rfile.read(length) or b"{}")
                if self.path != service.path:
                    service.stray(self.path)
                    return self.answer(404, {"code": 404})
                self.answer(*service.take(body.get("action"), body.get("owner")))

        self.server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.server.daemon_threads = True
        threading.Thread(target=self.server.serve_forever, daemon=True).start()
        self.uri = "http://127.0.0.1:%d" % self.server.server_address[1]

    def take(self, action, owner):
        with self.lock:
            allowed = self.owner in (None, owner) if action == "own" else self.owner == owner
            self.requests.append((action, owner, allowed))
            if allowed:
                self.owner = owner if action == "own" else None
            return (200, {"code": 200}) if allowed else (409, {"code": 409})

    def stray(self, path):
        """A request for another task than the service's."""
        with self.lock:
            self.strays.append(path)

    def set_owner(self, owner):
        with self.lock:
            self.owner = owner

    def taken(self):
        with self.lock:
            return list(self.requests), self.owner


def held(task, ct_task, steps):
    service = TaskService(ct_task, task)
    events, caller = load_linked(task, ct_task, "P-held", strUriKORVO=service.uri)
    deadline = time.time() + 60
    while time.time() < deadline and not service.taken()[0]:
        time.sleep(0.05)
    requests, owner = service.taken()
    viewer = requests[0][1] if requests else None
    check([r[:2] for r in requests] == [("own", viewer), ("abandon", viewer)] and owner is None,
          "the viewer owns the task for its load and gives it back: %s, owner %s" % (requests, owner))
    saved = []

    def take(root):
        if root.tag == "OnStatusSaved":
            print("SAVED " + root.find("strStatusID").get("value"), flush=True)
            saved.append(root)

    events.on_event = take
    service.set_owner("another user")
    print("HELD", flush=True)
    wait_for_file(os.path.join(steps, "release"), 240)
    check(not saved, "no OnStatusSaved while the task is held elsewhere")
    refused = [r for r in service.taken()[0][2:] if r[0] == "own"]
    check(refused and all(r[1] == viewer and not r[2] for r in refused),
          "the viewer's save asked for the task and was refused: %s" % refused)
    service.set_owner(None)
    print("RELEASED", flush=True)
    deadline = time.time() + 120
    while time.time() < deadline and not saved:
        time.sleep(0.05)
    check(len(saved) == 1, "one OnStatusSaved after the task came free")
    if saved:
        root = saved[0]
        check(root.find("strCTTaskID").get("value") == ct_task and root.find("strPatientID").get("value") == "P-held",
              "the saved state's CT task and patient")
    requests, owner = service.taken()
    check(requests[-2:] == [("own", viewer, True), ("abandon", viewer, True)] and owner is None,
          "the viewer owns the task for its save and gives it back: %s, owner %s" % (requests[-2:], owner))
    caller.sock.close()


def calibration(task, steps):
    events, caller = load_linked(task, "T-cal", "P-cal")
    print("LOADED", flush=True)
    deadline, found = time.time() + 240, []
    while time.time() < deadline and not found:
        found = [r for r in events.wait_for(0, 0) if r is not None and r.tag == "SaveV2HuCoefficients"]
        time.sleep(0.05)
    check(len(found) == 1, "one SaveV2HuCoefficients event")
    if found:
        got = {c.tag: c.get("value") for c in found[0]}
        check(got.get("strCTTaskID") == "T-cal" and got.get("strVolumeID") == "0", "the event's task and volume: %s" % got)
        print("CALIBRATION %s %s %s" % (got.get("dUserV2HuSlope"), got.get("dUserV2HuIntercept"), got.get("bReset")),
              flush=True)
    wait_for_file(os.path.join(steps, "reload"), 240)
    code, text, _ = caller.call("LoadVolume", strVolumeFolder=task, strVolumeID="0", strCTTaskID="T-cal2",
                                PatientData__strhexwstrPatientID=hexw("P-cal"))
    check(code == "0", "LoadVolume of the task again answers 0: " + text)
    deadline, got = time.time() + 120, {}
    while time.time() < deadline and got.get("strCTTaskID") != "T-cal2":
        got = {c.tag: c.get("value") for c in caller.call("GetCurrentStateInfo")[2]}
        time.sleep(0.1)
    check(got.get("strCTTaskID") == "T-cal2", "the viewer shows the task loaded again: %s" % got)
    print("RELOADED", flush=True)
    caller.sock.close()


class XDisplay:
    """The host's own windows on the X display (DISPLAY), through libX11."""

    def __init__(self):
        self.x = x = ctypes.CDLL("libX11.so.6")
        ulong, uint, pint, puint, pulong = ctypes.c_ulong, ctypes.c_uint, ctypes.POINTER(ctypes.c_int), \
            ctypes.POINTER(ctypes.c_uint), ctypes.POINTER(ctypes.c_ulong)
        x.XOpenDisplay.restype = ctypes.c_void_p
        x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x.XDefaultRootWindow.restype = ulong
        x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x.XCreateSimpleWindow.restype = ulong
        x.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ulong, ctypes.c_int, ctypes.c_int, uint, uint, uint,
                                          ulong, ulong]
        x.XMapWindow.argtypes = [ctypes.c_void_p, ulong]
        x.XDestroyWindow.argtypes = [ctypes.c_void_p, ulong]
        x.XResizeWindow.argtypes = [ctypes.c_void_p, ulong, uint, uint]
        x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        x.XQueryTree.argtypes = [ctypes.c_void_p, ulong, pulong, pulong, ctypes.POINTER(pulong), puint]
        x.XGetGeometry.argtypes = [ctypes.c_void_p, ulong, pulong, pint, pint, puint, puint, puint, puint]
        x.XFree.argtypes = [ctypes.c_void_p]
        self.display = x.XOpenDisplay(None)
        check(bool(self.display), "the host opens the X display")

    def create(self, left, top, width, height):
        window = self.x.XCreateSimpleWindow(self.display, self.x.XDefaultRootWindow(self.display), left, top, width,
                                            height, 0, 0, 0x203040)
        self.x.XMapWindow(self.display, window)
        self.x.XSync(self.display, 0)
        return window

    def resize(self, window, width, height):
        self.x.XResizeWindow(self.display, window, width, height)
        self.x.XSync(self.display, 0)

    def destroy(self, window):
        self.x.XDestroyWindow(self.display, window)
        self.x.XSync(self.display, 0)

    def children(self, window):
        """Each child window as (id, x, y, width, height)."""
        root, parent, count = ctypes.c_ulong(), ctypes.c_ulong(), ctypes.c_uint()
        children = ctypes.POINTER(ctypes.c_ulong)()
        if not self.x.XQueryTree(self.display, window, ctypes.byref(root), ctypes.byref(parent),
                                 ctypes.byref(children), ctypes.byref(count)):
            return []
        ids = [children[i] for i in range(count.value)]
        if children:
            self.x.XFree(children)
        out = []
        for child in ids:
            left, top = ctypes.c_int(), ctypes.c_int()
            width, height, border, depth = ctypes.c_uint(), ctypes.c_uint(), ctypes.c_uint(), ctypes.c_uint()
            self.x.XGetGeometry(self.display, child, ctypes.byref(root), ctypes.byref(left), ctypes.byref(top),
                                ctypes.byref(width), ctypes.byref(height), ctypes.byref(border), ctypes.byref(depth))
            out.append((child, left.value, top.value, width.value, height.value))
        return out


ALL_FEATURES = ("bEnableZRKD", "bEnableImplantPlanning", "bEnableZoomReconstruction", "bEnableDicomStorage",
                "bEnableDicomSave", "bEnableOrvella", "bEnableSellan", "bEnableDrawNerveCanal", "bEnableAirwayDrawing")


def steps_of(folder):
    """The test's steps: the contents of the files 0, 1, ... of the folder, each once it appears."""
    number = 0
    while True:
        path = os.path.join(folder, str(number))
        wait_for_file(path, 240)
        if not os.path.exists(path):
            return
        time.sleep(0.05)  # the test writes the file whole at once; a moment for its close
        with open(path) as step:
            yield step.read().split()
        number += 1


def embed(steps):
    display = XDisplay()
    window = display.create(37, 23, 900, 640)
    events, caller = serve_viewer(240)  # the program starts and loads its task first
    values = {name: "1" for name in ALL_FEATURES}
    check(caller.call("Initialize", hwndParent=str(window), **values)[0] == "0", "Initialize answers 0")
    print("HOST %d" % window, flush=True)
    for command in steps_of(steps):
        if command == ["children"]:
            print("CHILDREN" + "".join(" %d,%d,%d,%d,%d" % child for child in display.children(window)), flush=True)
        elif len(command) == 3 and command[0] == "resize":
            display.resize(window, int(command[1]), int(command[2]))
            print("RESIZED %s %s" % (command[1], command[2]), flush=True)
        elif command == ["destroy"]:
            display.destroy(window)
            print("DESTROYED", flush=True)
            caller.sock.settimeout(60)
            try:
                ended = caller.sock.recv(100) == b""
            except OSError:
                ended = False
            check(ended, "the viewer closes the host's connection once the host's window has gone")
            print("LINK ENDED", flush=True)
            return
        else:
            check(False, "a step the host knows: %s" % command)
            return


def picks(task, ct_task, steps):
    service = TaskService(ct_task, task)
    events, caller = load_linked(task, ct_task, "P-pick", strUriKORVO=service.uri)
    print("LOADED", flush=True)
    for command in steps_of(steps):
        if command == ["state"]:
            got = {c.tag: c.get("value") for c in caller.call("GetCurrentStateInfo")[2]}
            print("STATE %s %s %s" % tuple(got.get(name) or "-" for name in ("strCTTaskID", "strVolumeID",
                                                                              "strStatusID")), flush=True)
        elif command == ["end"]:
            requests, owner = service.taken()
            with service.lock:
                strays = list(service.strays)
            check(not strays, "every request named the CT task %s: %s" % (ct_task, strays))
            check(len(requests) >= 2 and all(r[2] for r in requests), "the viewer's requests were granted: %s" % requests)
            check(owner is None, "the task given back at the end: owner %s" % owner)
            caller.sock.close()
            return
        else:
            check(False, "a step the host knows: %s" % command)
            return


def main():
    MUTEX.extend(hold_user_mutex())
    if len(sys.argv) == 3 and sys.argv[1] == "serve":
        serve([n for n in sys.argv[2].split(",") if n])
    elif len(sys.argv) == 4 and sys.argv[1] == "actions":
        actions(sys.argv[2], sys.argv[3])
    elif len(sys.argv) == 5 and sys.argv[1] == "standalone":
        standalone(sys.argv[2], sys.argv[3], sys.argv[4])
    elif len(sys.argv) == 4 and sys.argv[1] == "program":
        program(sys.argv[2], sys.argv[3])
    elif len(sys.argv) == 4 and sys.argv[1] == "saves":
        saves(int(sys.argv[2]), sys.argv[3])
    elif len(sys.argv) == 5 and sys.argv[1] == "held":
        held(sys.argv[2], sys.argv[3], sys.argv[4])
    elif len(sys.argv) == 3 and sys.argv[1] == "embed":
        embed(sys.argv[2])
    elif len(sys.argv) == 5 and sys.argv[1] == "picks":
        picks(sys.argv[2], sys.argv[3], sys.argv[4])
    elif len(sys.argv) == 4 and sys.argv[1] == "calibration":
        calibration(sys.argv[2], sys.argv[3])
    elif len(sys.argv) == 3 and sys.argv[1] == "late":
        late(float(sys.argv[2]))
    elif len(sys.argv) == 7 and sys.argv[1] == "database":
        database(sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5], int(sys.argv[6]))
    elif len(sys.argv) == 5 and sys.argv[1] == "voxa":
        voxa(sys.argv[2], sys.argv[3], [n for n in sys.argv[4].split(",") if n])
    else:
        print(__doc__)
        return 2
    print("OK" if not FAILURES else "%d checks failed" % len(FAILURES), flush=True)
    return 0 if not FAILURES else 1


if __name__ == "__main__":
    sys.exit(main())
