"""Checks one signed request the way an OAuth 1.0 service provider would.

Usage: verify_oauth1.py METHOD URI BODY CONTENT_TYPE CLIENT_KEY CLIENT_SECRET TOKEN TOKEN_SECRET
(TOKEN and TOKEN_SECRET empty for a request without token). Prints "valid"
and exits 0 when oauthlib accepts the request and its signature, otherwise
prints "invalid: <reason>" and exits 1.
"""
import re
import sys

from oauthlib.oauth1 import RequestValidator
from oauthlib.oauth1.rfc5849 import errors
from oauthlib.oauth1.rfc5849.endpoints.base import BaseEndpoint

method, uri, body, content_type, client_key, client_secret, token, token_secret = sys.argv[1:9]
NONCE = re.compile(r'^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$')


class Validator(RequestValidator):
    enforce_ssl = False
    allowed_signature_methods = ('HMAC-SHA1', 'PLAINTEXT')

    def check_client_key(self, key):
        return key == client_key

    def check_nonce(self, nonce):
        return NONCE.match(nonce) is not None

    def get_client_secret(self, key, request):
        return client_secret

    def get_access_token_secret(self, key, presented_token, request):
        return token_secret if presented_token == token else 'wrong'


def main():
    endpoint = BaseEndpoint(Validator())
    headers = {'Content-Type': content_type} if content_type else {}
    try:
        request = endpoint._create_request(uri, method, body or None, headers)
        endpoint._check_mandatory_parameters(request)
    except errors.OAuth1Error as error:
        print('invalid:', error.description)
        return 1
    if (request.resource_owner_key or '') != token:
        print('invalid: token', request.resource_owner_key)
        return 1
    if not endpoint._check_signature(request):
        print('invalid: signature')
        return 1
    print('valid')
    return 0


sys.exit(main())
