"""A print application as the viewer sees it: holds the single-instance lock, publishes one window
and answers the identification message with its number and the hand-over with a set answer.

print_app.py LOCK WINDOW_SOCKET COPYDATA_ANSWER DELAY_MS IDENTIFY_OFFSET RECEIVED
Runs until its standard input closes; RECEIVED gets kind, wParam and the hand-over bytes (hex).
"""
import fcntl
import os
import socket
import struct
import sys
import threading
import time

lock_path, sock_path, answer, delay_ms, identify_offset, received = sys.argv[1:7]
os.makedirs(os.path.dirname(lock_path), 0o700, exist_ok=True)
lock = open(lock_path, 'a+')
fcntl.flock(lock, fcntl.LOCK_EX)
os.makedirs(os.path.dirname(sock_path), 0o700, exist_ok=True)
server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
server.bind(sock_path)
server.listen(4)
server.settimeout(0.1)
done = threading.Event()
threading.Thread(target=lambda: (sys.stdin.read(), done.set()), daemon=True).start()


def read_exact(conn, n):
    data = b''
    while len(data) < n:
        chunk = conn.recv(n - len(data))
        if not chunk:
            raise EOFError
        data += chunk
    return data


while not done.is_set():
    try:
        conn, _ = server.accept()
    except socket.timeout:
        continue
    try:
        conn.settimeout(10)
        magic, version, name_length = struct.unpack('<4sII', read_exact(conn, 12))
        name = read_exact(conn, name_length).decode()
        number, wparam, lparam, count = struct.unpack('<IIII', read_exact(conn, 16))
        data = read_exact(conn, count)
        if name == 'WM_COPYDATA':
            with open(received, 'w') as f:
                f.write('%d %d %s' % (lparam, wparam, data.hex()))
            time.sleep(int(delay_ms) / 1000)
            conn.sendall(struct.pack('<i', int(answer)))
        elif name.startswith('WMU_IDENTIFY_VARNEL_'):
            conn.sendall(struct.pack('<I', number + int(identify_offset)))
    except (EOFError, OSError):
        pass
    finally:
        conn.close()
os.unlink(sock_path)
