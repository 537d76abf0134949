#!/usr/bin/python3
"""Checks that every text the user sees is Russian.

A text the user sees is a string literal in the program's sources (tests,
benchmarks and tools left aside) that holds a Cyrillic letter, a file dialog's
filter, or the first argument of a call that puts text on the screen (a
caption, a label, a button, a menu item, a tooltip, a message). Its Latin words
must be names (products, formats, protocols) or file types; markup, format
place-holders, addresses and file names are not words.

Usage: check_words.py [SOURCE_ROOT]   (exit 1 on any finding)
       check_words.py --self-test
"""
import os
import re
import sys

SKIP_PARTS = {'tests', 'fuzz', 'install'}
SKIP_TOP = {'bench', 'build', 'scripts', '.git', '.ci', 'cmake'}
SOURCE_EXT = ('.h', '.cpp')

# Names a Russian text keeps in Latin letters: products, formats, protocols, units of the trade.
NAMES = {
    'pdf', 'excel', 'windows', 'word', 'libreoffice', 'calc', 'writer', 'xls', 'xlsx', 'docx', 'doc', 'rtf',
    'sim', 'schm', 'txt', 'csv', 'html', 'xml', 'zip', 'png', 'jpg', 'jpeg', 'bmp', 'gif', 'tif', 'tiff',
    'sql', 'sqlite', 'mysql', 'mariadb', 'smtp', 'imap', 'pop', 'http', 'https', 'ftp', 'url', 'tls', 'ssl',
    'starttls', 'oauth', 'xoauth', 'email', 'mail', 'gmail', 'google', 'yandex', 'ru', 'com', 'net', 'org',
    'www', 'vort', 'smeta', 'xdg', 'open', 'utils', 'id', 'ip', 'pin', 'inn', 'vat', 'ok', 'pdfs',
    'dejavu', 'liberation', 'sans', 'serif', 'mono', 'qt', 'linux', 'debian', 'man', 'readme', 'md',
    'amethyst', 'kamri', 'aqua', 'light', 'slate', 'charcoal', 'dark', 'cyan', 'dusk', 'lavender', 'classico',
    'sky', 'gray', 'grey', 'viber', 'whatsapp', 'telegram', 'skype', 'usb', 'cd', 'dvd', 'gb', 'mb', 'kb',
    'mm', 'cm', 'px', 'pt', 'dpi', 'a4', 'a3', 'a5', 'ks', 'x', 'xvfb', 'appimage', 'deb', 'exe', 'dll',
    'so', 'plugin', 'rar', 'iso', 'ooxml', 'odt', 'ods', 'office', 'microsoft', 'outlook', 'thunderbird',
    'bat', 'wifi', 'wi', 'fi', 'led', 'ac', 'dc', 'rj', 'tv', 'ir', 'gsm', 'hdmi', 'vga', 'ups', 'pe', 'pvc',
    'upvc', 'ip44', 'ip65', 'home', 'dir', 'cash', 'db', 'ini', 'inifile', 'sp', 'sh', 'sm', 'autosave',
    'drafts', 'temp', 'themes', 'mybase', 'mydoc', 'peoplebase', 'shablon', 'xdg_runtime_dir', 'dev', 'shm',
    'run', 'user', 'tmp', 'help', 'version', 'vort_8', 'vort_home', 'file', 'api', 'wm', 'gui', 'cpu',
    'e', 'web', 'libcurl', 'pullkit', 'enter', 'insert', 'esc', 'tab', 'ctrl', 'shift', 'alt', 'del', 'utp', 'rg',
    'ca', 'android', 'ios', 'xls_reader',
}
# What the user sees through these calls (the first argument, when it is a literal).
SHOWN_CALLS = (
    'setText', 'setWindowTitle', 'addAction', 'addMenu', 'addTab', 'insertTab', 'setTabText', 'setToolTip',
    'setStatusTip', 'setPlaceholderText', 'setTitle', 'setLabelText', 'setItemText', 'addItem', 'addRow',
    'setHeaderLabels', 'setHorizontalHeaderLabels', 'setSpecialValueText', 'setSuffix', 'setPrefix',
    'showMessage', 'setCancelButtonText', 'setOkButtonText', 'info', 'warning', 'error', 'ask', 'question',
    'information', 'critical', 'QLabel', 'QPushButton', 'QCheckBox', 'QRadioButton', 'QGroupBox', 'QAction',
    'QToolButton', 'QMenu', 'AppError', 'getOpenFileName', 'getSaveFileName', 'getExistingDirectory',
    'QFileDialog', 'addItems', 'QMessageBox',
)
# Literals a user never sees although a rule above would judge them: a hidden menu's design caption
# that the folder rule compares with.
HIDDEN = {'Address', 'YES,Y,T,TRUE,ДА,Д,М,M,1'}
# Calls whose literal arguments are keys, names or formats, never shown as they stand.
KEY_CALLS = re.compile(r'\b(setObjectName|findChild|findChildren|objectName|toString|fromString|setDisplayFormat|'
                       r'value|setValue|ReadString|WriteString|ReadBool|WriteBool|ReadInteger|WriteInteger|'
                       r'property|setProperty|contains|startsWith|endsWith|compare)\s*\($')
LITERAL_RE = re.compile(r'(?<![A-Za-z0-9_])(?:u8|u|L)?"((?:[^"\\\n]|\\.)*)"')
CALL_RE = re.compile(r'\b(' + '|'.join(SHOWN_CALLS) + r')\s*\(')
WRAP_RE = re.compile(r'(?:QStringLiteral|QString::fromUtf8|QLatin1String|QString|tr)\s*\(\s*$')
CYRILLIC_RE = re.compile('[\u0400-\u04ff]')
SQL_RE = re.compile(r'^\s*(SELECT|INSERT|UPDATE|DELETE|CREATE|DROP|ALTER|PRAGMA|WITH|REPLACE|BEGIN|ATTACH)\b'
                    r'|\b(FROM|WHERE|VALUES|ORDER BY|INTEGER|TEXT)\b')
# Not words: markup and entities, place-holders, escapes, addresses, file names and types, keys.
NOT_WORDS = [
    re.compile(r'\\"[A-Za-z_]+\\"'),
    re.compile(r'<[^<>]*>'), re.compile(r'&[a-z]+;'), re.compile(r'%\d+|%[-+ 0-9.]*[a-zA-Z]'),
    re.compile(r'\\[ntr"\\]|\\x[0-9a-fA-F]+|\\u[0-9a-fA-F]{4}'),
    re.compile(r'\b[a-z][a-z0-9+.-]*://\S*'), re.compile(r'\S+@\S+'), re.compile(r'mailto:\S*'),
    re.compile(r'\*\.\w+'), re.compile(r'[\w.-]*\.(sim|schm|xlsx?|docx?|rtf|pdf|db|zip|txt|png|jpg|pem|conf|exe|so)\b',
                                     re.I),
    re.compile(r'(?:[A-Za-z]:)?[\\/][\w./\\-]*'), re.compile(r'\$\w+'), re.compile(r'\b[A-Z][A-Za-z0-9]*_[\w]*'),
    re.compile(r'\b\w*\d\w*\b'), re.compile(r'\[[A-Za-z_]+\]'), re.compile(r'^[A-Za-z]+='),
    re.compile(r'\b[a-z]+(?:-[a-z]+)+\b'),
]
WORD_RE = re.compile(r'[A-Za-z]+')


def skipped(rel):
    parts = rel.split('/')
    return parts[0] in SKIP_TOP or parts[0].startswith('build') or any(p in SKIP_PARTS for p in parts[1:])


def strip_comments(text):
    # Comments go, literals stay (a "//" inside a literal is kept); line numbers are kept.
    out, i, n = [], 0, len(text)
    while i < n:
        c = text[i]
        if c == '"':
            j = i + 1
            while j < n and text[j] != '"' and text[j] != '\n':
                j += 2 if text[j] == '\\' else 1
            out.append(text[i:j + 1])
            i = j + 1
        elif c == "'" :
            j = i + 1
            while j < n and text[j] != "'" and text[j] != '\n':
                j += 2 if text[j] == '\\' else 1
            out.append(text[i:j + 1])
            i = j + 1
        elif text.startswith('//', i):
            j = text.find('\n', i)
            i = n if j < 0 else j
        elif text.startswith('/*', i):
            j = text.find('*/', i + 2)
            j = n if j < 0 else j + 2
            out.append('\n' * text.count('\n', i, j))
            i = j
        else:
            out.append(c)
            i += 1
    return ''.join(out)


def foreign_words(text):
    for r in NOT_WORDS:
        text = r.sub(' ', text)
    # A lone letter is a symbol (S of a floor, a side L or A), not a word; a Latin letter inside a
    # Cyrillic word is a look-alike typed by mistake.
    mixed = [w for w in re.findall(r'[A-Za-z\u0400-\u04ff]+', text) if WORD_RE.search(w) and CYRILLIC_RE.search(w)]
    for w in mixed:
        text = text.replace(w, ' ')
    return mixed + [w for w in WORD_RE.findall(text) if w.lower() not in NAMES and len(w) > 1]


def statement_before(code, at):
    # The statement the literal stands in, up to the literal.
    i = at - 1
    while i >= 0:
        c = code[i]
        if c in ';}':
            break
        if c == '{' and code[:i].rstrip()[-1:] not in ('(', ',', '='):
            break
        i -= 1
    return code[i + 1:at]


def shown(literal, before):
    if literal in HIDDEN:
        return False
    wrapped = WRAP_RE.search(before)
    call_text = before[:wrapped.start()] if wrapped else before
    if KEY_CALLS.search(call_text.rstrip()):
        return False
    if SQL_RE.search(literal):
        return False
    if CYRILLIC_RE.search(literal):
        return True
    if '(*.' in literal or '(*)' in literal:
        return True
    # A sentence in English wherever it stands (a progress text made beside the label it goes to).
    if re.fullmatch(r'[A-Z][a-z]+( +(%\d+|[a-z]+))+( *(\.\.\.|…|[.!?]))?', literal):
        return True
    if not CALL_RE.search(before):
        return False
    # English prose: words with a space between them, or one capitalised word.
    return len(re.findall(r'[A-Za-z]{2,}', literal)) >= 2 and ' ' in literal or bool(
        re.fullmatch(r'[A-Z][a-z]{2,}(\.\.\.|…)?', literal))


def scan_text(rel, text):
    findings = []
    code = strip_comments(text)
    for m in LITERAL_RE.finditer(code):
        literal = m.group(1)
        line_start = code.rfind('\n', 0, m.start()) + 1
        if code[line_start:m.start()].lstrip().startswith('#'):
            continue
        if not shown(literal, statement_before(code, m.start())):
            continue
        words = foreign_words(literal)
        if words:
            line = code.count('\n', 0, m.start()) + 1
            findings.append('%s:%d: "%s": %s' % (rel, line, literal, ', '.join(words)))
    return findings


def scan(root):
    findings = []
    for d, dirs, files in os.walk(root):
        rel_dir = os.path.relpath(d, root)
        dirs[:] = sorted(x for x in dirs if not skipped(os.path.normpath(os.path.join(rel_dir, x))))
        for f in sorted(files):
            if not f.endswith(SOURCE_EXT):
                continue
            rel = os.path.normpath(os.path.join(rel_dir, f))
            with open(os.path.join(d, f), encoding='utf-8', errors='replace') as fh:
                findings += scan_text(rel, fh.read())
    return findings


def self_test():
    planted = {
        'PdfFiles (*.pdf)': True, 'Pdf файл создан': False, 'Файлы PDF (*.pdf)': False,
        'Canceling...': True, 'Initializing': True, 'Сохранить в Excel': False,
        'Файл %1 не найден': False, 'Сохранено в <b>Смета.sim</b>': False,
        'Ошибка: file not found': True, 'SELECT name FROM t WHERE k = \'Итого\'': False,
        'Адрес https://example.org/путь недоступен': False, 'Operation canceled by the user.': True,
        '&Oткрыть файл': True,
    }
    bad = []
    for text, fault in planted.items():
        got = bool(scan_text('x.cpp', 'void f() { w->setText(QStringLiteral("%s")); }\n' % text))
        if got != fault:
            bad.append('%s: %s' % (text, 'missed' if fault else 'flagged'))
    # A literal out of sight (a key, an object name) is not judged.
    if scan_text('x.cpp', 'w->setObjectName(QStringLiteral("Initializing"));\n'):
        bad.append('object name flagged')
    if scan_text('x.cpp', '// "Canceling..." in a comment\n'):
        bad.append('comment flagged')
    for b in bad:
        print('check_words self-test: ' + b)
    return 1 if bad else 0


def main():
    if len(sys.argv) > 1 and sys.argv[1] == '--self-test':
        return self_test()
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), '..')
    findings = scan(root)
    for f in findings:
        print(f)
    return 1 if findings else 0


if __name__ == '__main__':
    sys.exit(main())
