"""A stand-in for the file-hosting service, for Corvane's tests.

It answers the version 0 REST calls the client makes (log in, create account,
metadata with folder hashes, download, multipart upload, move, delete, create
folder) over TLS on two listeners, the API host and the content host, and
checks the OAuth 1.0 signature of every call with oauthlib. Paths are
case-insensitive; every file has a revision that rises by one per write.

A third listener, plain HTTP, is the test's control panel: it lets a test act
as another device (write, delete, rename a file), add accounts, and inject
faults (a status, a connection cut after N body bytes, a delay, malformed
JSON, an extra listing item). Every call to the service is appended to a
request log (one JSON object per line) that tests assert on.

Usage: dropbox_server.py --cert C --key K --log LOG --ports-file F
       --consumer-key KEY --consumer-secret SECRET
The ports file receives "api content control" once all three listen.
"""
import argparse
import base64
import email.utils
import hashlib
import json
import os
import secrets
import socket
import ssl
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

from oauthlib.oauth1 import RequestValidator
from oauthlib.oauth1.rfc5849 import errors as oauth_errors
from oauthlib.oauth1.rfc5849.endpoints.base import BaseEndpoint

ROOT = 'dropbox'


class Store:
    """Accounts, files and folders, all under one lock."""

    def __init__(self):
        self.lock = threading.RLock()
        self.accounts = {}  # email -> dict(password, token, secret, first, last)
        self.tokens = {}  # token -> secret
        self.files = {}  # lower path -> dict(path, data, rev, modified)
        self.folders = {'': '/'}  # lower path -> display path ('' is the root)
        self.revisions = {}  # lower path -> last revision ever given (survives deletion)
        self.faults = []
        self.extra_items = []

    @staticmethod
    def key(path):
        return path.rstrip('/').lower() if path != '/' else ''

    @staticmethod
    def parent(path):
        return path.rstrip('/').rsplit('/', 1)[0] if '/' in path.strip('/') else '/'

    def ensure_folders(self, path):
        parts = [p for p in path.split('/') if p]
        current = ''
        for part in parts:
            current += '/' + part
            self.folders.setdefault(current.lower(), current)

    def write(self, path, data):
        with self.lock:
            self.ensure_folders(Store.parent(path))
            k = Store.key(path)
            existing = self.files.get(k)
            display = existing['path'] if existing else path
            rev = self.revisions.get(k, 0) + 1
            self.revisions[k] = rev
            self.files[k] = {'path': display, 'data': data, 'rev': rev, 'modified': time.time()}
            return self.files[k]

    def delete(self, path):
        with self.lock:
            k = Store.key(path)
            if k in self.files:
                return self.files.pop(k)
            if k in self.folders and k != '':
                prefix = k + '/'
                for name in [n for n in self.files if n.startswith(prefix)]:
                    del self.files[name]
                for name in [n for n in self.folders if n == k or n.startswith(prefix)]:
                    del self.folders[name]
                return {'path': path, 'dir': True}
            return None

    def move(self, source, target):
        with self.lock:
            s, t = Store.key(source), Store.key(target)
            if s not in self.files or t in self.files or t in self.folders:
                return None
            item = self.files.pop(s)
            self.ensure_folders(Store.parent(target))
            rev = max(self.revisions.get(t, 0), item['rev']) + 1
            self.revisions[t] = rev
            self.files[t] = {'path': target, 'data': item['data'], 'rev': rev, 'modified': time.time()}
            return self.files[t]

    def children(self, folder_key):
        prefix = folder_key + '/'
        items = []
        for k, f in self.files.items():
            if k.startswith(prefix) and '/' not in k[len(prefix):]:
                items.append(file_metadata(f))
        for k, display in self.folders.items():
            if k and k.startswith(prefix) and '/' not in k[len(prefix):]:
                items.append(folder_metadata(display, None, None))
        items.sort(key=lambda m: m['path'].lower())
        return items


def http_date(seconds):
    return email.utils.formatdate(seconds, usegmt=False).replace('-0000', '+0000')


def file_metadata(f):
    size = len(f['data'])
    return {'path': f['path'], 'revision': f['rev'], 'bytes': size, 'size': '%d bytes' % size,
            'modified': http_date(f['modified']), 'is_dir': False, 'root': ROOT, 'icon': 'page_white',
            'thumb_exists': False}


def folder_hash(contents):
    text = '\n'.join('%s:%s' % (m['path'].lower(), m.get('revision', 'dir')) for m in contents)
    return hashlib.md5(text.encode()).hexdigest()


def folder_metadata(display, contents, digest):
    meta = {'path': display, 'is_dir': True, 'bytes': 0, 'size': '0 bytes', 'root': ROOT, 'icon': 'folder',
            'thumb_exists': False, 'revision': 0}
    if contents is not None:
        meta['contents'] = contents
        meta['hash'] = digest
    return meta


class Validator(RequestValidator):
    enforce_ssl = True
    allowed_signature_methods = ('HMAC-SHA1',)

    def __init__(self, server):
        super().__init__()
        self.server = server

    def check_client_key(self, key):
        return key == self.server.consumer_key

    def check_nonce(self, nonce):
        return len(nonce) == 36

    def check_access_token(self, token):
        return True

    def validate_timestamp_and_nonce(self, *args, **kwargs):
        return True

    def get_client_secret(self, key, request):
        return self.server.consumer_secret

    def get_access_token_secret(self, key, token, request):
        with self.server.store.lock:
            return self.server.store.tokens.get(token, 'unknown-token')


class Handler(BaseHTTPRequestHandler):
    protocol_version = 'HTTP/1.1'
    server_version = 'SubstituteStore/1.0'

    def log_message(self, *args):
        pass

    # The three listeners share this handler; self.server.role tells them apart.
    def do_GET(self):
        self.dispatch('GET')

    def do_POST(self):
        self.dispatch('POST')

    def read_body(self):
        length = int(self.headers.get('Content-Length') or 0)
        return self.rfile.read(length) if length else b''

    def dispatch(self, method):
        body = self.read_body()
        if self.server.role == 'control':
            return self.control(method, body)
        service = self.server.service
        parsed = urllib.parse.urlsplit(self.path)
        entry = {'method': method, 'host': self.server.role, 'path': urllib.parse.unquote(parsed.path),
                 'rawPath': parsed.path, 'query': dict(urllib.parse.parse_qsl(parsed.query, keep_blank_values=True)),
                 'tls': isinstance(self.connection, ssl.SSLSocket)}
        try:
            status, payload, extra = service.handle(self, method, parsed, body, entry)
        except Exception as error:  # a fault of the stand-in itself shows up in the log
            status, payload, extra = 500, {'error': 'stand-in failure: %r' % error}, {}
        entry['status'] = status
        service.log(entry)
        self.answer(status, payload, extra)

    def answer(self, status, payload, extra):
        fault = extra.get('fault') or {}
        if fault.get('delay'):
            time.sleep(float(fault['delay']))
        if isinstance(payload, (bytes, bytearray)):
            data, content_type = bytes(payload), extra.get('content_type', 'application/octet-stream')
        elif payload is None:
            data, content_type = b'', 'text/plain'
        else:
            data, content_type = json.dumps(payload).encode(), 'text/javascript'
        if fault.get('malformed'):
            data = b'{"path": "/broken", "contents": [' + data[:len(data) // 2]
        self.send_response(status)
        self.send_header('Content-Type', content_type)
        self.send_header('Content-Length', str(len(data)))
        self.end_headers()
        if status == 304:
            return
        cut = fault.get('cut_after')
        if cut is not None:
            self.wfile.write(data[:int(cut)])
            self.wfile.flush()
            self.close_connection = True
            try:
                self.connection.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            return
        self.wfile.write(data)

    def control(self, method, body):
        service = self.server.service
        parsed = urllib.parse.urlsplit(self.path)
        try:
            args = json.loads(body or b'{}')
            result = service.control(parsed.path, args)
            data = json.dumps(result).encode()
            status = 200
        except (KeyError, ValueError) as error:
            data, status = json.dumps({'error': repr(error)}).encode(), 400
        self.send_response(status)
        self.send_header('Content-Type', 'application/json')
        self.send_header('Content-Length', str(len(data)))
        self.end_headers()
        self.wfile.write(data)


def parse_multipart(content_type, body):
    """The first file part of a multipart/form-data body: (field, filename, bytes)."""
    params = dict(p.strip().split('=', 1) for p in content_type.split(';')[1:] if '=' in p)
    boundary = params.get('boundary', '').strip('"').encode()
    if not boundary:
        raise ValueError('no boundary')
    delimiter = b'--' + boundary
    if not body.startswith(delimiter + b'\r\n'):
        raise ValueError('body does not start with the boundary')
    closing = b'\r\n' + delimiter + b'--\r\n'
    if not body.endswith(closing):
        raise ValueError('body does not end with the closing boundary')
    inner = body[len(delimiter) + 2:-len(closing)]
    head, sep, content = inner.partition(b'\r\n\r\n')
    if not sep or (b'\r\n' + delimiter) in content:
        raise ValueError('expected exactly one part')
    disposition = {}
    for line in head.decode('utf-8').split('\r\n'):
        name, _, value = line.partition(':')
        if name.strip().lower() == 'content-disposition':
            for piece in value.split(';')[1:]:
                k, _, v = piece.strip().partition('=')
                disposition[k] = v.strip('"')
    return disposition.get('name'), disposition.get('filename'), content


class Service:
    def __init__(self, args):
        self.store = Store()
        self.consumer_key = args.consumer_key
        self.consumer_secret = args.consumer_secret
        self.validator = Validator(self)
        self.endpoint = BaseEndpoint(self.validator)
        self.log_path = args.log
        self.log_lock = threading.Lock()

    def log(self, entry):
        with self.log_lock, open(self.log_path, 'a') as f:
            f.write(json.dumps(entry) + '\n')

    # --- OAuth -------------------------------------------------------------------------------------
    def verify(self, handler, method, parsed, body, signed_form=None, expect_token=True):
        host = handler.headers.get('Host')
        uri = 'https://%s%s' % (host, handler.path)
        headers = {}
        content_type = handler.headers.get('Content-Type', '')
        if signed_form is not None:
            body = urllib.parse.urlencode(signed_form).encode()
            content_type = 'application/x-www-form-urlencoded'
        if content_type.startswith('application/x-www-form-urlencoded'):
            headers['Content-Type'] = 'application/x-www-form-urlencoded'
        else:
            body = None
        try:
            request = self.endpoint._create_request(uri, method, body, headers)
            self.endpoint._check_mandatory_parameters(request)
        except oauth_errors.OAuth1Error as error:
            return 'invalid: ' + error.description
        if request.client_key != self.consumer_key:
            return 'invalid: consumer key'
        if expect_token:
            with self.store.lock:
                if request.resource_owner_key not in self.store.tokens:
                    return 'invalid: unknown token'
        if not self.endpoint._check_signature(request):
            return 'invalid: signature'
        return 'valid'

    # --- faults ------------------------------------------------------------------------------------
    def take_fault(self, method, path):
        with self.store.lock:
            for fault in self.store.faults:
                if fault.get('method', method) != method:
                    continue
                if fault.get('path_contains', '').lower() not in path.lower():
                    continue
                fault['count'] = fault.get('count', 1) - 1
                if fault['count'] <= 0:
                    self.store.faults.remove(fault)
                return dict(fault)
        return None

    # --- the service -------------------------------------------------------------------------------
    def handle(self, handler, method, parsed, body, entry):
        path = entry['path']
        prefix = '/0/'
        if not path.startswith(prefix):
            return 404, {'error': 'Unknown version'}, {}
        call = path[len(prefix):]
        form = {}
        if handler.headers.get('Content-Type', '').startswith('application/x-www-form-urlencoded'):
            form = dict(urllib.parse.parse_qsl(body.decode('utf-8'), keep_blank_values=True))
            entry['form'] = form
        params = dict(entry['query'])
        params.update(form)
        role = handler.server.role
        fault = self.take_fault(method, path)
        if fault:
            entry['fault'] = fault
        extra = {'fault': fault}
        if fault and 'status' in fault:
            payload = fault.get('body', {'error': 'Injected failure %d' % fault['status']})
            entry['oauth'] = self.verify(handler, method, parsed, body, expect_token=not call.startswith(('token', 'account')))
            return fault['status'], payload, extra

        if call == 'token' and method == 'GET' and role == 'api':
            entry['oauth'] = self.verify(handler, method, parsed, body, expect_token=False)
            if entry['oauth'] != 'valid':
                return 401, {'error': 'Bad OAuth request: ' + entry['oauth']}, extra
            with self.store.lock:
                account = self.store.accounts.get(params.get('email', '').lower())
                if not account or account['password'] != params.get('password'):
                    return 401, {'error': 'Unauthorized'}, extra
                token, secret = secrets.token_hex(8), secrets.token_hex(8)
                self.store.tokens[token] = secret
                return 200, {'token': token, 'secret': secret}, extra
        if call == 'account' and method == 'POST' and role == 'api':
            entry['oauth'] = self.verify(handler, method, parsed, body, expect_token=False)
            if entry['oauth'] != 'valid':
                return 401, {'error': 'Bad OAuth request: ' + entry['oauth']}, extra
            for field in ('email', 'password', 'first_name', 'last_name'):
                if not params.get(field):
                    return 400, {'error': {field: 'This field is required.'}}, extra
            with self.store.lock:
                email_key = params['email'].lower()
                if email_key in self.store.accounts:
                    return 400, {'error': {'email': 'That email is already taken.'}}, extra
                self.store.accounts[email_key] = {'password': params['password'],
                                                  'first': params['first_name'], 'last': params['last_name']}
            return 200, None, extra

        signed_form = None
        if call.startswith('files/') and method == 'POST':
            name, filename, content = parse_multipart(handler.headers.get('Content-Type', ''), body)
            entry['upload'] = {'field': name, 'filename': filename, 'bytes': len(content)}
            signed_form = {'file': filename}
        entry['oauth'] = self.verify(handler, method, parsed, body, signed_form=signed_form)
        if entry['oauth'] != 'valid':
            return 401, {'error': 'Bad OAuth request: ' + entry['oauth']}, extra

        root_prefix = ROOT + '/'
        if call.startswith('metadata/') and method == 'GET' and role == 'api':
            item = '/' + call[len('metadata/' + root_prefix):] if call.startswith('metadata/' + root_prefix) else None
            if item is None:
                return 400, {'error': 'Unknown root'}, extra
            return self.metadata(item, params.get('hash'), fault) + (extra,)
        if call.startswith('files/') and role == 'content':
            if not call.startswith('files/' + root_prefix):
                return 400, {'error': 'Unknown root'}, extra
            item = '/' + call[len('files/' + root_prefix):]
            if method == 'GET':
                with self.store.lock:
                    f = self.store.files.get(Store.key(item))
                    if not f:
                        return 404, {'error': 'File not found'}, extra
                    extra['content_type'] = 'application/octet-stream'
                    return 200, f['data'], extra
            folder = item if item != '/' else '/'
            if entry['upload']['field'] != 'file' or not filename or '/' in filename:
                return 400, {'error': 'Bad upload form'}, extra
            target = (folder.rstrip('/') + '/' + filename)
            written = self.store.write(target, content)
            return 200, file_metadata(written), extra
        if call.startswith('fileops/') and method == 'POST' and role == 'api':
            if params.get('root') != ROOT:
                return 400, {'error': 'Unknown root'}, extra
            op = call[len('fileops/'):]
            if op == 'move':
                moved = self.store.move(params.get('from_path', ''), params.get('to_path', ''))
                if not moved:
                    return 403, {'error': 'Cannot move'}, extra
                return 200, file_metadata(moved), extra
            if op == 'delete':
                deleted = self.store.delete(params.get('path', ''))
                if not deleted:
                    return 404, {'error': 'Path not found'}, extra
                return 200, {'path': params['path'], 'is_deleted': True, 'root': ROOT}, extra
            if op == 'create_folder':
                path = params.get('path', '')
                with self.store.lock:
                    k = Store.key(path)
                    if k in self.store.folders or k in self.store.files:
                        return 403, {'error': 'A folder already exists at that path'}, extra
                    self.store.ensure_folders(path)
                    return 200, folder_metadata(self.store.folders[k], None, None), extra
        return 404, {'error': 'Unknown call'}, extra

    def metadata(self, item, previous_hash, fault):
        with self.store.lock:
            k = Store.key(item)
            if k in self.store.files:
                return 200, file_metadata(self.store.files[k])
            if k not in self.store.folders:
                return 404, {'error': 'Path not found'}
            contents = self.store.children(k)
            digest = folder_hash(contents)
            if previous_hash and previous_hash == digest and not (fault and fault.get('extra_items')):
                return 304, None
            if fault and fault.get('extra_items'):
                contents = contents + fault['extra_items']
            if fault and fault.get('drop_contents'):
                meta = folder_metadata(self.store.folders[k], contents, digest)
                del meta['contents']
                return 200, meta
            return 200, folder_metadata(self.store.folders[k], contents, digest)

    # --- the control panel -------------------------------------------------------------------------
    def control(self, path, args):
        store = self.store
        if path == '/account':
            with store.lock:
                store.accounts[args['email'].lower()] = {'password': args['password'], 'first': '', 'last': ''}
            return {}
        if path == '/write':
            return file_metadata(store.write(args['path'], base64.b64decode(args['data'])))
        if path == '/delete':
            return {'deleted': store.delete(args['path']) is not None}
        if path == '/move':
            moved = store.move(args['from'], args['to'])
            return file_metadata(moved) if moved else {'moved': False}
        if path == '/mkdir':
            with store.lock:
                store.ensure_folders(args['path'])
            return {}
        if path == '/file':
            with store.lock:
                f = store.files.get(Store.key(args['path']))
                if not f:
                    return {'exists': False}
                meta = file_metadata(f)
                meta['exists'] = True
                meta['data'] = base64.b64encode(f['data']).decode()
                return meta
        if path == '/fault':
            with store.lock:
                store.faults.append(args)
            return {}
        if path == '/clear_faults':
            with store.lock:
                store.faults.clear()
            return {}
        raise KeyError(path)


def serve(role, service, port_holder, ssl_context):
    server = ThreadingHTTPServer(('127.0.0.1', 0), Handler)
    server.daemon_threads = True
    server.role = role
    server.service = service
    if ssl_context:
        server.socket = ssl_context.wrap_socket(server.socket, server_side=True)
    port_holder[role] = server.server_address[1]
    thread = threading.Thread(target=server.serve_forever, daemon=True)
    thread.start()
    return server


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--cert', required=True)
    parser.add_argument('--key', required=True)
    parser.add_argument('--log', required=True)
    parser.add_argument('--ports-file', required=True)
    parser.add_argument('--consumer-key', required=True)
    parser.add_argument('--consumer-secret', required=True)
    parser.add_argument('--lifetime', type=float, default=600)
    args = parser.parse_args()
    service = Service(args)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(args.cert, args.key)
    ports = {}
    for role, tls in (('api', True), ('content', True), ('control', False)):
        serve(role, service, ports, context if tls else None)
    temporary = args.ports_file + '.part'
    with open(temporary, 'w') as f:
        f.write('%d %d %d\n' % (ports['api'], ports['content'], ports['control']))
    os.rename(temporary, args.ports_file)
    # Bounded in time even if the test that started it never stops it.
    time.sleep(args.lifetime)
    return 0


if __name__ == '__main__':
    sys.exit(main())
