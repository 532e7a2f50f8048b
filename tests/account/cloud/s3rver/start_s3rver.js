// Starts the S3 emulator for one test run: signatures checked, one bucket, a free loopback port.
// Usage: node start_s3rver.js <folder> <bucket> <access key> <secret key>; prints
// "listening <port>" once it accepts requests, and stops when its standard input closes.
const crypto = require('crypto');
const S3rver = require('s3rver');
const AWSAccount = require('s3rver/lib/models/account');

const [directory, bucket, accessKey, secretKey] = process.argv.slice(2);
// Only the test's own key pair is valid, so a wrong secret or the emulator's default is refused.
AWSAccount.DUMMY_ACCOUNT.revokeAccessKey('S3RVER');
AWSAccount.DUMMY_ACCOUNT.createKeyPair(accessKey, secretKey);
const server = new S3rver({
  address: '127.0.0.1',
  port: 0,
  directory,
  silent: true,
  allowMismatchedSignatures: false,
  configureBuckets: [{ name: bucket }],
});

// s3rver 3 takes any Signature V4 as valid; this check runs first and refuses a request whose
// signature does not match the test's key pair, computed from the request as it came on the wire.
const encode = (text) =>
  encodeURIComponent(text).replace(/[!*'()]/g, (c) => '%' + c.charCodeAt(0).toString(16).toUpperCase());
const hmac = (key, data) => crypto.createHmac('sha256', key).update(data).digest();
const sha256Hex = (data) => crypto.createHash('sha256').update(data).digest('hex');
const authorizationPattern =
  /^AWS4-HMAC-SHA256 Credential=([^/]+)\/(\d{8})\/([^/]*)\/s3\/aws4_request, SignedHeaders=([^,]+), Signature=([0-9a-f]{64})$/;

function expectedSignature(ctx, date, region, signedHeaders) {
  const [rawPath, rawQuery = ''] = ctx.req.url.split('?');
  const path = rawPath.split('/').map((segment) => encode(decodeURIComponent(segment))).join('/');
  const query = rawQuery
    .split('&')
    .filter((pair) => pair !== '')
    .map((pair) => pair.split('=').map((part) => encode(decodeURIComponent(part || ''))))
    .map(([name, value = '']) => `${name}=${value}`)
    .sort()
    .join('&');
  const headers = signedHeaders
    .split(';')
    .map((name) => `${name}:${String(ctx.get(name)).trim().replace(/\s+/g, ' ')}\n`)
    .join('');
  const canonical = [ctx.method, path, query, headers, signedHeaders, ctx.get('x-amz-content-sha256')].join('\n');
  const scope = `${date}/${region}/s3/aws4_request`;
  const toSign = ['AWS4-HMAC-SHA256', ctx.get('x-amz-date'), scope, sha256Hex(canonical)].join('\n');
  let key = hmac('AWS4' + secretKey, date);
  for (const part of [region, 's3', 'aws4_request']) key = hmac(key, part);
  return hmac(key, toSign).toString('hex');
}

server.middleware.unshift(async (ctx, next) => {
  const match = authorizationPattern.exec(ctx.get('authorization'));
  const signedHeaders = match ? match[4] : '';
  if (
    !match ||
    match[1] !== accessKey ||
    !signedHeaders.split(';').includes('host') ||
    expectedSignature(ctx, match[2], match[3], signedHeaders) !== match[5]
  ) {
    ctx.status = 403;
    ctx.type = 'application/xml';
    ctx.body = '<?xml version="1.0" encoding="UTF-8"?><Error><Code>SignatureDoesNotMatch</Code></Error>';
    return;
  }
  await next();
});

server
  .run()
  .then(({ port }) => console.log(`listening ${port}`))
  .catch((error) => {
    console.error(`s3rver failed: ${error.message}`);
    process.exit(1);
  });

process.stdin.on('end', () => process.exit(0));
process.stdin.resume();
