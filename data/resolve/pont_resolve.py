"""Vireline's bridge to DaVinci Resolve's scripting module.

Vireline starts this helper with python3 and talks to it over standard input and output, one
JSON object per line. The helper loads DaVinciResolveScript the way Resolve's documentation
says (the "Modules" folder under RESOLVE_SCRIPT_API), keeps the objects Resolve hands out in a
table and refers to them by number. It only calls public methods, by name, on objects it
handed out itself, and reads upper-case constants; it never evaluates text.

Requests:  {"id": n, "op": "scriptapp", "args": ["Resolve"]}
           {"id": n, "op": "call", "obj": h, "method": "GetName", "args": [...]}
           {"id": n, "op": "const", "obj": h, "name": "EXPORT_DRT"}
           {"id": n, "op": "dir", "obj": h}  (the object's public names: what the build offers)
           {"id": n, "op": "handles"}
           any request may carry "release": [h, ...] (handles the caller no longer holds).
Answers:   {"id": n, "ok": true, "result": value}
           {"id": n, "ok": false, "error": "text", "missing": bool}
Values: JSON scalars and arrays as such; {"o": h, "t": "type"} an object; {"d": [[k, v], ...]}
a dictionary. The first line written is {"ready": true} or {"ready": false, "error": why}.
The helper ends when its input closes or when the process that started it is gone.
"""

import json
import math
import os
import re
import sys
import threading
import time

PUBLIC_METHOD = re.compile(r"^[A-Za-z][A-Za-z0-9_]*$")
CONSTANT = re.compile(r"^[A-Z][A-Z0-9_]*$")


class Missing(Exception):
    pass


class Bridge:
    def __init__(self, module):
        self.module = module
        self.objects = {}
        self.next_handle = 1

    def encode(self, value):
        if value is None or isinstance(value, (bool, int, str)):
            return value
        if isinstance(value, float):
            return value if math.isfinite(value) else None
        if isinstance(value, (list, tuple)):
            return [self.encode(v) for v in value]
        if isinstance(value, dict):
            return {"d": [[self.encode_key(k), self.encode(v)] for k, v in value.items()]}
        handle = self.next_handle
        self.next_handle += 1
        self.objects[handle] = value
        return {"o": handle, "t": type(value).__name__}

    @staticmethod
    def encode_key(key):
        if isinstance(key, bool):
            return int(key)
        if isinstance(key, (int, str)):
            return key
        if isinstance(key, float) and key.is_integer():
            return int(key)
        return str(key)

    def decode(self, value):
        if isinstance(value, list):
            return [self.decode(v) for v in value]
        if isinstance(value, dict):
            if "o" in value:
                return self.object(value["o"])
            if "d" in value:
                return {self.decode(k): self.decode(v) for k, v in value["d"]}
            raise ValueError("valeur inconnue")
        return value

    def object(self, handle):
        try:
            return self.objects[handle]
        except (KeyError, TypeError):
            raise ValueError("objet inconnu : %r" % (handle,))

    def method(self, target, name):
        if not isinstance(name, str) or not PUBLIC_METHOD.match(name):
            raise ValueError("nom de méthode refusé : %r" % (name,))
        try:
            attribute = getattr(target, name)
        except AttributeError:
            raise Missing("'%s' object has no attribute '%s'" % (type(target).__name__, name))
        if attribute is None or not callable(attribute):
            raise Missing("'%s' object has no method '%s'" % (type(target).__name__, name))
        return attribute

    def constant(self, target, name):
        if not isinstance(name, str) or not CONSTANT.match(name):
            raise ValueError("nom de constante refusé : %r" % (name,))
        try:
            value = getattr(target, name)
        except AttributeError:
            raise Missing("'%s' object has no attribute '%s'" % (type(target).__name__, name))
        if not (value is None or isinstance(value, (bool, int, float, str))):
            raise Missing("'%s' n'est pas une constante" % name)
        return value

    def answer(self, request):
        for handle in request.get("release") or []:
            self.objects.pop(handle, None)
        op = request.get("op")
        args = self.decode(request.get("args") or [])
        if op == "scriptapp":
            return self.module.scriptapp(*args)
        if op == "call":
            return self.method(self.object(request.get("obj")), request.get("method"))(*args)
        if op == "const":
            return self.constant(self.object(request.get("obj")), request.get("name"))
        if op == "dir":
            return [n for n in dir(self.object(request.get("obj"))) if PUBLIC_METHOD.match(n)]
        if op == "handles":
            return len(self.objects)
        raise ValueError("opération inconnue : %r" % (op,))


def watch_parent(parent):
    while True:
        time.sleep(0.5)
        if os.getppid() != parent:
            os._exit(0)


def load_module():
    api = os.environ.get("RESOLVE_SCRIPT_API", "")
    modules = os.path.join(os.path.expandvars(api), "Modules")
    if modules not in sys.path:
        sys.path.append(modules)
    import DaVinciResolveScript
    return DaVinciResolveScript


def main():
    threading.Thread(target=watch_parent, args=(os.getppid(),), daemon=True).start()
    # Our answers keep the original standard output; anything Resolve's module prints goes to
    # standard error instead of corrupting the conversation.
    channel = os.fdopen(os.dup(1), "wb")
    os.dup2(2, 1)
    sys.stdout = sys.stderr

    def send(message):
        channel.write((json.dumps(message, ensure_ascii=False, allow_nan=False) + "\n").encode("utf-8"))
        channel.flush()

    try:
        module = load_module()
    except BaseException as error:  # the reason is what the diagnostic shows
        send({"ready": False, "error": "%s: %s" % (type(error).__name__, error)})
        return 3
    send({"ready": True, "module": getattr(module, "__file__", "") or ""})

    bridge = Bridge(module)
    for line in sys.stdin.buffer:
        if not line.strip():
            continue
        ident = None
        try:
            request = json.loads(line.decode("utf-8"))
            ident = request.get("id")
            result = bridge.encode(bridge.answer(request))
            send({"id": ident, "ok": True, "result": result})
        except Missing as error:
            send({"id": ident, "ok": False, "error": str(error), "missing": True})
        except Exception as error:
            send({"id": ident, "ok": False, "error": "%s: %s" % (type(error).__name__, error), "missing": False})
    return 0


if __name__ == "__main__":
    sys.exit(main())
