#!/usr/bin/python3
"""A second mail client for the tests: Python's imaplib on the same mailbox.

Reads one JSON command a line from stdin and answers one JSON line. Mailbox names are given as
the server names them (modified UTF-7). Usage: imap_client.py HOST PORT USER PASSWORD CAFILE
"""
import base64
import imaplib
import json
import re
import ssl
import sys


def quoted(name):
    return '"' + name.replace('\\', '\\\\').replace('"', '\\"') + '"'


class Client:
    def __init__(self, host, port, user, password, cafile):
        self.args = (host, int(port), user, password, cafile)
        self.c = None
        self.selected = None

    def conn(self):
        if self.c is None:
            host, port, user, password, cafile = self.args
            ctx = ssl.create_default_context(cafile=cafile)
            self.c = imaplib.IMAP4(host, port)
            self.c.starttls(ssl_context=ctx)
            self.c.login(user, password)
            self.selected = None
        return self.c

    def select(self, box):
        c = self.conn()
        typ, data = c.select(quoted(box))
        if typ != 'OK':
            raise RuntimeError('select %s: %s' % (box, data))
        self.selected = box
        return c

    def unselect(self):
        if self.selected is not None:
            self.c.close()
            self.selected = None

    def validity(self, box):
        c = self.conn()
        typ, data = c.status(quoted(box), '(UIDVALIDITY)')
        if typ != 'OK':
            return 0
        m = re.search(rb'UIDVALIDITY (\d+)', data[0])
        return int(m.group(1)) if m else 0

    def state(self, box):
        """Every message of a mailbox: UID, Message-ID, subject (raw), flags, size."""
        if box not in self.mailboxes():
            return {'exists': False, 'messages': []}
        c = self.select(box)
        typ, data = c.uid('FETCH', '1:*', '(UID FLAGS RFC822.SIZE BODY.PEEK[HEADER.FIELDS (MESSAGE-ID SUBJECT)])')
        out = []
        for item in data:
            if not isinstance(item, tuple):
                continue
            meta, header = item
            uid = int(re.search(rb'UID (\d+)', meta).group(1))
            flags = re.search(rb'FLAGS \(([^)]*)\)', meta).group(1).decode().split()
            size = int(re.search(rb'RFC822.SIZE (\d+)', meta).group(1))
            text = header.replace(b'\r\n ', b' ').replace(b'\r\n\t', b' ')
            mid = re.search(rb'(?im)^message-id:\s*(\S+)', text)
            subj = re.search(rb'(?im)^subject:\s*(\S+)', text)
            out.append({'uid': uid, 'messId': mid.group(1).decode('latin-1') if mid else '',
                        'token': subj.group(1).decode('latin-1') if subj else '', 'flags': flags, 'size': size})
        self.unselect()
        return {'exists': True, 'validity': self.validity(box), 'messages': out}

    def mailboxes(self):
        c = self.conn()
        typ, data = c.list('""', '*')
        names = []
        for line in data:
            m = re.match(rb'\(([^)]*)\) (NIL|"[^"]*") (.*)$', line)
            name = m.group(3).decode('latin-1')
            if name.startswith('"'):
                name = name[1:-1].replace('\\"', '"').replace('\\\\', '\\')
            names.append(name)
        return names

    def uid_of(self, box, token):
        for m in self.state(box)['messages']:
            if m['token'] == token:
                return m['uid']
        return 0

    def run(self, cmd):
        op = cmd['op']
        if op == 'append':
            c = self.conn()
            typ, data = c.append(quoted(cmd['box']), None, None, base64.b64decode(cmd['data']))
            if typ != 'OK':
                raise RuntimeError('append: %s' % data)
            return {}
        if op == 'state':
            return self.state(cmd['box'])
        if op == 'list':
            return {'boxes': self.mailboxes()}
        if op in ('delete', 'mark', 'move'):
            uid = self.uid_of(cmd['box'], cmd['token'])
            if not uid:
                return {'done': False}
            c = self.select(cmd['box'])
            if op == 'move':
                c.uid('MOVE', str(uid), quoted(cmd['dest']))
            else:
                c.uid('STORE', str(uid), '+FLAGS.SILENT', '(\\Deleted)')
                if op == 'delete':
                    c.expunge()
            self.unselect()
            return {'done': True}
        if op == 'clear':
            c = self.select(cmd['box'])
            typ, data = c.uid('SEARCH', 'ALL')
            if data and data[0]:
                c.uid('STORE', b','.join(data[0].split()).decode(), '+FLAGS.SILENT', '(\\Deleted)')
                c.expunge()
            self.unselect()
            return {}
        if op == 'expunge':
            c = self.select(cmd['box'])
            c.expunge()
            self.unselect()
            return {}
        if op == 'rename':
            typ, data = self.conn().rename(quoted(cmd['box']), quoted(cmd['to']))
            return {'done': typ == 'OK'}
        if op == 'create':
            typ, data = self.conn().create(quoted(cmd['box']))
            self.conn().subscribe(quoted(cmd['box']))
            return {'done': typ == 'OK'}
        if op == 'drop':
            typ, data = self.conn().delete(quoted(cmd['box']))
            return {'done': typ == 'OK'}
        raise RuntimeError('unknown op ' + op)


def main():
    client = Client(*sys.argv[1:6])
    for line in sys.stdin:
        line = line.strip()
        if not line:
            continue
        try:
            answer = client.run(json.loads(line))
            answer['ok'] = True
        except Exception as e:  # the test reads the failure and stops
            answer = {'ok': False, 'error': repr(e)}
            client.c = None
        sys.stdout.write(json.dumps(answer) + '\n')
        sys.stdout.flush()


if __name__ == '__main__':
    main()
