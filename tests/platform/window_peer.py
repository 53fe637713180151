#!/usr/bin/env python3
"""A message-window peer written from docs/platform.md alone.

  window_peer.py send CLASS MESSAGE WPARAM DWDATA TEXT   prints the window's result
  window_peer.py serve CLASS    makes the window, answers one message, removes it
  window_peer.py name TEXT      prints the file name of a kernel-object name
  window_peer.py hold CLASS N   opens N connections to the window and sends nothing
                                until its standard input closes
"""
import fcntl
import hashlib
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
    # One "_" per character (code point); unpaired surrogates count as one.
    return re.sub(r"[^A-Za-z0-9._-]", "_", name)


def socket_name(cls):
    if len(cls) <= 80:
        return cls
    return "+" + hashlib.sha256(cls.encode("ascii")).hexdigest()


def socket_call(call, path):
    """call(address) with the socket path, through the open folder when the
    path does not fit the 108 bytes of a socket address."""
    if len(os.fsencode(path)) < 108:
        return call(path)
    folder = os.open(os.path.dirname(path), os.O_PATH | os.O_DIRECTORY)
    try:
        return call("/proc/self/fd/%d/%s" % (folder, os.path.basename(path)))
    finally:
        os.close(folder)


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
        if os.readlink(os.path.join(r, "hwnd", str(handle))) != "../wnd/" + socket_name(cls):
            return 0
        probe = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        socket_call(probe.connect, os.path.join(r, "wnd", socket_name(cls)))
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
    socket_call(conn.connect, os.path.join(r, "hwnd", str(handle)))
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
    sock_path = os.path.join(r, "wnd", socket_name(cls))
    try:
        os.unlink(sock_path)
    except FileNotFoundError:
        pass
    server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    socket_call(server.bind, sock_path)
    os.chmod(sock_path, 0o600)
    server.listen(16)
    handle = (os.getpid() << 20) | 1
    link = os.path.join(r, "hwnd", str(handle))
    try:
        os.unlink(link)
    except FileNotFoundError:
        pass
    os.symlink("../wnd/" + socket_name(cls), link)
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


def hold(r, cls, count):
    import resource
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    if soft < count + 64 <= hard or hard == resource.RLIM_INFINITY:
        resource.setrlimit(resource.RLIMIT_NOFILE, (count + 64, hard))
    handle = find_window(r, cls)
    if not handle:
        sys.exit("no window of class " + cls)
    held = []
    for _ in range(count):
        conn = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        socket_call(conn.connect, os.path.join(r, "hwnd", str(handle)))
        held.append(conn)
    print("holding", len(held), flush=True)
    sys.stdin.read()


def main():
    r = runtime_dir()
    if sys.argv[1] == "send":
        cls, message, wparam, dwdata, text = sys.argv[2:7]
        send(r, file_name(cls), int(message), int(wparam), int(dwdata), text.encode("utf-8"))
    elif sys.argv[1] == "serve":
        serve(r, file_name(sys.argv[2]))
    elif sys.argv[1] == "name":
        print(file_name(sys.argv[2]))
    elif sys.argv[1] == "hold":
        hold(r, file_name(sys.argv[2]), int(sys.argv[3]))
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
