#!/usr/bin/env python3
"""Signs requests with botocore's S3SigV4Auth at a frozen time, as an independent check of ours.

Reads a JSON list on stdin, each {method, baseUrl, path, query: [[name, value]], bodyHex,
accessKey, secretKey, region, time: "YYYYMMDDTHHMMSSZ"}, where path and query are not encoded.
Writes a JSON list of {authorization, target}: botocore's Authorization header and the encoded
path and query it signed.
"""

import datetime
import json
import sys
import types
from urllib.parse import quote, urlsplit

import botocore.auth
from botocore.awsrequest import AWSRequest
from botocore.credentials import Credentials


def sign(item):
    frozen = datetime.datetime.strptime(item["time"], "%Y%m%dT%H%M%SZ")

    class FrozenDatetime(datetime.datetime):
        @classmethod
        def utcnow(cls):
            return frozen

    botocore.auth.datetime = types.SimpleNamespace(datetime=FrozenDatetime)
    target = quote(item["path"], safe="/~")
    if item["query"]:
        target += "?" + "&".join(quote(n, safe="~") + "=" + quote(v, safe="~") for n, v in item["query"])
    request = AWSRequest(method=item["method"], url=item["baseUrl"] + target, data=bytes.fromhex(item["bodyHex"]))
    auth = botocore.auth.S3SigV4Auth(Credentials(item["accessKey"], item["secretKey"]), "s3", item["region"])
    auth.add_auth(request)
    split = urlsplit(request.url)
    return {"authorization": request.headers["Authorization"],
            "target": split.path + ("?" + split.query if split.query else "")}


print(json.dumps([sign(item) for item in json.load(sys.stdin)]))
