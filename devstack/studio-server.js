#!/usr/bin/env node
// Stand-in of the service's studio back-end for the local stack.
//
// Serves the routes that the console calls under /api/studio, on loopback only,
// against the Auth and Firestore emulators (FIREBASE_AUTH_EMULATOR_HOST,
// FIRESTORE_EMULATOR_HOST). Every /api/studio call must carry a bearer ID token
// of the identity service; the caller's role decides what it may do:
// administrators everything, moderators the media routes (and changes only to
// media items they created), other accounts only GET /me.
//
// GET /health (outside /api/studio) answers {"ok": true} like an ingest server.

'use strict';

const http = require('node:http');
// Loopback only: no probing for a cloud metadata server.
process.env.METADATA_SERVER_DETECTION = process.env.METADATA_SERVER_DETECTION || 'none';
const { initializeApp } = require('firebase-admin/app');
const { getAuth } = require('firebase-admin/auth');
const { getFirestore, FieldValue, Timestamp } = require('firebase-admin/firestore');

const PROJECT_ID = process.env.GCLOUD_PROJECT || 'demo-velmora';
const HOST = '127.0.0.1';
const PORT = Number(process.env.VELMORA_STUDIO_PORT || 8787);
const BASE = '/api/studio';
const MAX_BODY_BYTES = 4 * 1024 * 1024;
// Collections that the mirrored document routes may touch: the ones whose
// writes the service mirrors for the console. Staff roles and media have
// routes of their own.
const MIRRORED_WRITE_COLLECTIONS = new Set(['ads', 'notifications', 'genre_sections', 'app_settings']);
const MIRRORED_READ_COLLECTIONS = new Set(['genre_sections']);

for (const name of ['FIREBASE_AUTH_EMULATOR_HOST', 'FIRESTORE_EMULATOR_HOST']) {
  if (!process.env[name]) {
    console.error(`studio-server: ${name} is not set; refusing to talk to a real project.`);
    process.exit(2);
  }
}

initializeApp({ projectId: PROJECT_ID });
const auth = getAuth();
const db = getFirestore();

class HttpError extends Error {
  constructor(status, detail) {
    super(detail);
    this.status = status;
  }
}

// Plain JSON of a stored value: time stamps as ISO-8601 texts.
function toPlain(value) {
  if (value instanceof Timestamp) return value.toDate().toISOString();
  if (Array.isArray(value)) return value.map(toPlain);
  if (value && typeof value === 'object' && value.constructor === Object) {
    const out = {};
    for (const [k, v] of Object.entries(value)) out[k] = toPlain(v);
    return out;
  }
  if (value && typeof value === 'object' && typeof value.toDate === 'function') return value.toDate().toISOString();
  return value;
}

function docToItem(doc) {
  return { id: doc.id, ...toPlain(doc.data()) };
}

function send(res, status, body) {
  const text = JSON.stringify(body);
  res.writeHead(status, { 'Content-Type': 'application/json', 'Content-Length': Buffer.byteLength(text) });
  res.end(text);
}

function readJsonBody(req) {
  return new Promise((resolve, reject) => {
    const chunks = [];
    let size = 0;
    req.on('data', (chunk) => {
      size += chunk.length;
      if (size > MAX_BODY_BYTES) {
        reject(new HttpError(413, 'Request body too large.'));
        req.destroy();
        return;
      }
      chunks.push(chunk);
    });
    req.on('end', () => {
      const text = Buffer.concat(chunks).toString('utf8');
      if (!text) return resolve(undefined);
      try {
        resolve(JSON.parse(text));
      } catch {
        reject(new HttpError(400, 'The request body is not valid JSON.'));
      }
    });
    req.on('error', reject);
  });
}

function isPlainObject(value) {
  return value !== null && typeof value === 'object' && !Array.isArray(value);
}

// The caller: verified token, uid, e-mail and role ("administrator",
// "moderator" or null).
async function authenticate(req) {
  const header = req.headers.authorization || '';
  const match = /^Bearer (.+)$/.exec(header);
  if (!match) throw new HttpError(401, 'Missing bearer token.');
  let token;
  try {
    token = await auth.verifyIdToken(match[1]);
  } catch {
    throw new HttpError(401, 'Invalid or expired ID token.');
  }
  let role = null;
  if (token.admin === true) {
    role = 'administrator';
  } else {
    const staff = await db.collection('staff_roles').doc(token.uid).get();
    const data = staff.exists ? staff.data() : {};
    if (data.active === true && (data.role === 'administrator' || data.role === 'moderator')) role = data.role;
  }
  return { uid: token.uid, email: token.email || '', role };
}

function requireStaff(caller) {
  if (caller.role !== 'administrator' && caller.role !== 'moderator') {
    throw new HttpError(403, 'This account has no active studio role.');
  }
}

function requireAdmin(caller) {
  if (caller.role !== 'administrator') throw new HttpError(403, 'Administrator access is required.');
}

function decodeSegments(text) {
  return text.split('/').map((segment) => {
    try {
      return decodeURIComponent(segment);
    } catch {
      throw new HttpError(400, 'Malformed path.');
    }
  });
}

// A document id from a path: one segment, no "/" inside it once decoded.
function documentId(segment) {
  const id = decodeSegments(segment)[0];
  if (!id || id.includes('/') || id === '.' || id === '..') throw new HttpError(400, 'Not a valid document id.');
  return id;
}

function parseBool(text) {
  return text === 'true' || text === '1';
}

function matchesQuery(data, q) {
  if (!q) return true;
  const needle = q.toLocaleLowerCase();
  const haystack = [data.title, data.genre, data.quality, data.type, ...(Array.isArray(data.genres) ? data.genres : [])]
    .filter((v) => typeof v === 'string')
    .join('\n')
    .toLocaleLowerCase();
  return haystack.includes(needle);
}

function timeOf(value) {
  if (value instanceof Timestamp) return value.toMillis();
  if (typeof value === 'string') {
    const t = Date.parse(value);
    return Number.isNaN(t) ? 0 : t;
  }
  return 0;
}

function isSameLocalDay(millis, now) {
  if (!millis) return false;
  const d = new Date(millis);
  return d.getFullYear() === now.getFullYear() && d.getMonth() === now.getMonth() && d.getDate() === now.getDate();
}

// --- routes -------------------------------------------------------------------

async function getMe(caller) {
  return { uid: caller.uid, email: caller.email, role: caller.role };
}

async function getMedia(caller, id) {
  requireStaff(caller);
  const doc = await db.collection('media').doc(id).get();
  if (!doc.exists) throw new HttpError(404, 'This media item does not exist.');
  return docToItem(doc);
}

async function putMedia(caller, id, body) {
  requireStaff(caller);
  if (!isPlainObject(body) || !isPlainObject(body.payload)) throw new HttpError(400, 'Expected {"create", "payload"}.');
  const payload = { ...body.payload };
  if (typeof payload.title !== 'string' || !payload.title.trim()) throw new HttpError(422, 'A media item needs a title.');
  if (payload.type !== 'movie' && payload.type !== 'series') throw new HttpError(422, 'The type must be movie or series.');
  delete payload.createdAt;
  delete payload.updatedAt;
  const ref = db.collection('media').doc(id);
  await db.runTransaction(async (tx) => {
    const stored = await tx.get(ref);
    if (!stored.exists && body.create !== true) throw new HttpError(404, 'This media item no longer exists.');
    const storedData = stored.exists ? stored.data() : {};
    if (caller.role === 'moderator' && stored.exists && storedData.createdByUid !== caller.uid) {
      throw new HttpError(403, 'Moderators can edit only media they created.');
    }
    if (stored.exists) {
      // The creator of a stored item never changes.
      payload.createdByUid = storedData.createdByUid ?? payload.createdByUid ?? caller.uid;
      payload.createdByEmail = storedData.createdByEmail ?? payload.createdByEmail ?? caller.email;
    } else if (caller.role === 'moderator') {
      payload.createdByUid = caller.uid;
      payload.createdByEmail = caller.email;
    }
    payload.updatedByUid = caller.uid;
    payload.updatedByEmail = caller.email;
    payload.updatedAt = FieldValue.serverTimestamp();
    payload.createdAt = stored.exists && storedData.createdAt ? storedData.createdAt : FieldValue.serverTimestamp();
    tx.set(ref, payload);
  });
  return { id, ok: true };
}

async function deleteMedia(caller, id) {
  requireAdmin(caller);
  await db.collection('media').doc(id).delete();
  return { id, ok: true };
}

async function searchMedia(caller, params) {
  requireStaff(caller);
  const q = (params.get('q') || '').trim();
  const limit = Math.min(Math.max(parseInt(params.get('limit') || '50', 10) || 50, 1), 200);
  const offset = Math.max(parseInt(params.get('offset') || '0', 10) || 0, 0);
  const ongoingOnly = parseBool(params.get('ongoing_only') || 'false');
  const snapshot = await db.collection('media').get();
  const matches = snapshot.docs
    .filter((doc) => {
      const data = doc.data();
      if (ongoingOnly && !(data.type === 'series' && data.seriesStatus === 'ongoing')) return false;
      return matchesQuery(data, q);
    })
    .sort((a, b) => timeOf(b.get('updatedAt')) - timeOf(a.get('updatedAt')) || a.id.localeCompare(b.id));
  const page = matches.slice(offset, offset + limit).map(docToItem);
  const nextOffset = offset + page.length;
  return { items: page, total: matches.length, next_offset: nextOffset, has_more: nextOffset < matches.length };
}

async function mediaStats(caller) {
  requireStaff(caller);
  const [media, staff] = await Promise.all([db.collection('media').get(), db.collection('staff_roles').get()]);
  const now = new Date();
  // Administrators see the totals of every moderator account (revoked ones
  // included); a moderator only its own.
  const moderators = {};
  for (const doc of staff.docs) {
    if (doc.get('role') !== 'moderator') continue;
    if (caller.role !== 'administrator' && doc.id !== caller.uid) continue;
    moderators[doc.id] = { videos: 0, series: 0, todayVideos: 0, todaySeries: 0 };
  }
  let movies = 0;
  let series = 0;
  for (const doc of media.docs) {
    const data = doc.data();
    const isSeries = data.type === 'series';
    if (isSeries) series += 1;
    else movies += 1;
    const uid = typeof data.createdByUid === 'string' ? data.createdByUid : '';
    if (!uid || !moderators[uid]) continue;
    const entry = moderators[uid];
    const today = isSameLocalDay(timeOf(data.createdAt), now);
    if (isSeries) {
      entry.series += 1;
      if (today) entry.todaySeries += 1;
    } else {
      entry.videos += 1;
      if (today) entry.todayVideos += 1;
    }
  }
  return { total: media.size, movies, series, moderators };
}

async function createModerator(caller, body) {
  requireAdmin(caller);
  const email = isPlainObject(body) && typeof body.email === 'string' ? body.email.trim().toLowerCase() : '';
  if (!/^[^\s@]+@[^\s@]+\.[^\s@]+$/.test(email)) throw new HttpError(422, 'Enter a valid moderator email address.');
  let user;
  try {
    user = await auth.getUserByEmail(email);
  } catch (error) {
    if (error.code !== 'auth/user-not-found') throw error;
    user = await auth.createUser({ email, emailVerified: false, disabled: false });
  }
  const ref = db.collection('staff_roles').doc(user.uid);
  const existing = await ref.get();
  if (existing.exists && existing.get('role') === 'administrator') {
    throw new HttpError(409, 'This account is an administrator.');
  }
  const now = FieldValue.serverTimestamp();
  await ref.set(
    {
      email,
      role: 'moderator',
      active: true,
      createdBy: caller.email,
      updatedBy: caller.email,
      ...(existing.exists ? {} : { createdAt: now }),
      updatedAt: now,
    },
    { merge: true },
  );
  const setupLink = await auth.generatePasswordResetLink(email);
  return { uid: user.uid, email, setupLink };
}

async function setStaffAccess(caller, uid, body) {
  requireAdmin(caller);
  if (!isPlainObject(body) || typeof body.active !== 'boolean') throw new HttpError(400, 'Expected {"email", "active"}.');
  const ref = db.collection('staff_roles').doc(uid);
  const stored = await ref.get();
  if (!stored.exists) throw new HttpError(404, 'No staff account with this id.');
  if (stored.get('role') !== 'moderator') throw new HttpError(409, 'Only moderator access can be changed here.');
  const update = { active: body.active, updatedAt: FieldValue.serverTimestamp(), updatedBy: caller.email };
  if (typeof body.email === 'string' && body.email.trim()) update.email = body.email.trim();
  await ref.set(update, { merge: true });
  return { uid, active: body.active };
}

async function writeDocument(caller, path, body) {
  requireAdmin(caller);
  const segments = decodeSegments(path);
  if (segments.length % 2 !== 0 || segments.some((s) => !s || s.includes('/') || s === '.' || s === '..')) {
    throw new HttpError(400, 'Not a document path.');
  }
  if (!MIRRORED_WRITE_COLLECTIONS.has(segments[0])) throw new HttpError(403, 'This collection is not mirrored.');
  if (!isPlainObject(body) || !isPlainObject(body.fields)) throw new HttpError(400, 'Expected {"fields", "merge"}.');
  await db.doc(segments.join('/')).set(body.fields, { merge: body.merge !== false });
  return { path: segments.join('/'), ok: true };
}

async function readCollection(caller, name, params) {
  requireStaff(caller);
  const collection = decodeSegments(name);
  if (collection.length !== 1 || !MIRRORED_READ_COLLECTIONS.has(collection[0])) {
    throw new HttpError(403, 'This collection is not mirrored.');
  }
  const limit = Math.min(Math.max(parseInt(params.get('limit') || '500', 10) || 500, 1), 500);
  const snapshot = await db.collection(collection[0]).limit(limit).get();
  return { items: snapshot.docs.map(docToItem) };
}

async function route(req, url) {
  const path = url.pathname.slice(BASE.length);
  const method = req.method;
  const caller = await authenticate(req);
  let m;
  if (path === '/me' && method === 'GET') return getMe(caller);
  if (path === '/media/search' && method === 'GET') return searchMedia(caller, url.searchParams);
  if (path === '/media/stats' && method === 'GET') return mediaStats(caller);
  if ((m = /^\/media\/([^/]+)$/.exec(path))) {
    const id = documentId(m[1]);
    if (method === 'GET') return getMedia(caller, id);
    if (method === 'PUT') return putMedia(caller, id, await readJsonBody(req));
    if (method === 'DELETE') return deleteMedia(caller, id);
  }
  if (path === '/moderators' && method === 'POST') return createModerator(caller, await readJsonBody(req));
  if ((m = /^\/staff_roles\/([^/]+)$/.exec(path)) && method === 'PUT') {
    return setStaffAccess(caller, documentId(m[1]), await readJsonBody(req));
  }
  if ((m = /^\/v1\/documents\/(.+)$/.exec(path)) && method === 'PUT') {
    return writeDocument(caller, m[1], await readJsonBody(req));
  }
  if ((m = /^\/v1\/collections\/([^/]+)$/.exec(path)) && method === 'GET') {
    return readCollection(caller, m[1], url.searchParams);
  }
  throw new HttpError(404, 'No such route.');
}

const server = http.createServer(async (req, res) => {
  let url;
  try {
    url = new URL(req.url, `http://${HOST}:${PORT}`);
  } catch {
    return send(res, 400, { detail: 'Malformed request target.' });
  }
  if (url.pathname === '/health' && req.method === 'GET') return send(res, 200, { ok: true });
  if (url.pathname !== BASE && !url.pathname.startsWith(BASE + '/')) return send(res, 404, { detail: 'No such route.' });
  try {
    send(res, 200, await route(req, url));
  } catch (error) {
    if (error instanceof HttpError) {
      send(res, error.status, { detail: error.message });
    } else {
      console.error(`studio-server: ${req.method} ${url.pathname} failed: ${error && error.message}`);
      send(res, 500, { detail: 'The studio back-end failed.' });
    }
  }
});

server.listen(PORT, HOST, () => {
  console.log(`studio-server: listening on http://${HOST}:${PORT}${BASE}`);
});

for (const signal of ['SIGINT', 'SIGTERM']) {
  process.on(signal, () => {
    server.close(() => process.exit(0));
    server.closeAllConnections();
    setTimeout(() => process.exit(0), 2000).unref();
  });
}
