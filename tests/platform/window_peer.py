#!/usr/bin/env python3
"""A message-window peer written from docs/platform.md alone.

  window_peer.py send CLASS MESSAGE WPARAM DWDATA TEXT   prints the window's result
  window_peer.py serve CLASS    makes the window, answers one message, removes it
"""
import fcntl
import os
import re
import socket
import struct
import sys

HEADER = struct.Struct("<IQQI")  # message, wParam, dwData, byte count
RESULT = struct.Struct("<q")


def runtime_dir():
    if os.environ.get("KAL_RUNTIME_DIR"):
        return os.environ["KAL_RUNTIME_DIR"]
    if os.environ.get("XDG_RUNTIME_DIR"):
        return os.path.join(os.environ["XDG_RUNTIME_DIR"], "kal")
    return "/tmp/kal-%d" % os.getuid()


def file_name(name):
    return re.sub(r"[^A-Za-z0-9._-]", "_", name)


def read_exact(conn, n):
    data = b""
    while len(data) < n:
        chunk = conn.recv(n - len(data))
        if not chunk:
            return None
        data += chunk
    return data


def find_window(r, cls):
    try:
        with open(os.path.join(r, "wndclass", cls), "rb") as f:
            text = f.read(32)
    except FileNotFoundError:
        return 0
    if not re.fullmatch(rb"[1-9][0-9]*\n", text):
        return 0
    handle = int(text)
    try:
        if os.readlink(os.path.join(r, "hwnd", str(handle))) != "../wnd/" + cls:
            return 0
        probe = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        probe.connect(os.path.join(r, "wnd", cls))
        probe.close()
    except OSError:
        return 0
    return handle


def send(r, cls, message, wparam, dwdata, data):
    handle = find_window(r, cls)
    if not handle:
        sys.exit("no window of class " + cls)
    conn = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    conn.settimeout(5)
    conn.connect(os.path.join(r, "hwnd", str(handle)))
    conn.sendall(HEADER.pack(message, wparam, dwdata, len(data)) + data)
    answer = read_exact(conn, RESULT.size)
    if answer is None:
        sys.exit("the window closed the connection without answering")
    print(RESULT.unpack(answer)[0])


def serve(r, cls):
    for sub in ("wndclass", "wnd", "hwnd"):
        os.makedirs(os.path.join(r, sub), mode=0o700, exist_ok=True)
    class_path = os.path.join(r, "wndclass", cls)
    lock = os.open(class_path, os.O_RDWR | os.O_CREAT, 0o600)
    fcntl.flock(lock, fcntl.LOCK_EX | fcntl.LOCK_NB)  # raises when a live window has the class
    if os.fstat(lock).st_ino != os.stat(class_path).st_ino:
        sys.exit("class file replaced while locking")
    sock_path = os.path.join(r, "wnd", cls)
    try:
        os.unlink(sock_path)
    except FileNotFoundError:
        pass
    server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    server.bind(sock_path)
    os.chmod(sock_path, 0o600)
    server.listen(16)
    handle = (os.getpid() << 20) | 1
    link = os.path.join(r, "hwnd", str(handle))
    try:
        os.unlink(link)
    except FileNotFoundError:
        pass
    os.symlink("../wnd/" + cls, link)
    os.ftruncate(lock, 0)
    os.write(lock, b"%d\n" % handle)
    print("handle", handle, flush=True)

    while True:
        conn, _ = server.accept()
        pid, uid, gid = struct.unpack("3i", conn.getsockopt(socket.SOL_SOCKET, socket.SO_PEERCRED, 12))
        if uid != os.getuid():
            conn.close()
            continue
        header = read_exact(conn, HEADER.size)
        if header is None:  # a finder's probe
            conn.close()
            continue
        message, wparam, dwdata, count = HEADER.unpack(header)
        data = read_exact(conn, count)
        result = -(message + wparam * 10 + dwdata * 100 + len(data) * 1000000000)
        conn.sendall(RESULT.pack(result))
        conn.close()
        break

    os.unlink(class_path)
    os.unlink(link)
    os.unlink(sock_path)
    os.close(lock)
    server.close()


def main():
    r = runtime_dir()
    if sys.argv[1] == "send":
        cls, message, wparam, dwdata, text = sys.argv[2:7]
        send(r, file_name(cls), int(message), int(wparam), int(dwdata), text.encode("utf-8"))
    elif sys.argv[1] == "serve":
        serve(r, file_name(sys.argv[2]))
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
