#!/usr/bin/env node
// Seeds the local stack: the staff accounts in the Auth emulator and a small,
// realistic data set in the Firestore emulator, so that every console section
// shows something real.
//
// Accounts (fixed uids, so tests can find them):
//   seed-admin      administrator (custom claim admin: true)
//   seed-moderator  moderator (active staff_roles document)
//   seed-norole     signed-in account without any studio role
// Their passwords are generated on the first start, kept in
// devstack/.state/<name>-password (mode 600); seeding names the files, never
// the passwords (devstack/stack.sh passwords prints them on request).
//
// Idempotent: running it again rewrites the same documents.

'use strict';

const crypto = require('node:crypto');
const fs = require('node:fs');
const path = require('node:path');
// Loopback only: no probing for a cloud metadata server.
process.env.METADATA_SERVER_DETECTION = process.env.METADATA_SERVER_DETECTION || 'none';
const { initializeApp } = require('firebase-admin/app');
const { getAuth } = require('firebase-admin/auth');
const { getFirestore, FieldValue, Timestamp } = require('firebase-admin/firestore');

const PROJECT_ID = process.env.GCLOUD_PROJECT || 'demo-velmora';
const STATE_DIR = process.env.VELMORA_DEVSTACK_STATE || path.join(__dirname, '.state');

for (const name of ['FIREBASE_AUTH_EMULATOR_HOST', 'FIRESTORE_EMULATOR_HOST']) {
  if (!process.env[name]) {
    console.error(`seed: ${name} is not set; refusing to seed a real project.`);
    process.exit(2);
  }
}

initializeApp({ projectId: PROJECT_ID });
const auth = getAuth();
const db = getFirestore();

const ACCOUNTS = [
  { key: 'admin', uid: 'seed-admin', email: 'admin@velmora.test', displayName: 'Studio Admin', claims: { admin: true } },
  { key: 'moderator', uid: 'seed-moderator', email: 'moderator@velmora.test', displayName: 'Studio Moderator' },
  { key: 'norole', uid: 'seed-norole', email: 'viewer@velmora.test', displayName: 'No Role' },
];

// The password of one account: read from the state folder, or generated and
// stored there (mode 600). `created` tells whether it was made just now.
function passwordFor(key) {
  const file = path.join(STATE_DIR, `${key}-password`);
  if (fs.existsSync(file)) {
    const stored = fs.readFileSync(file, 'utf8').trim();
    if (stored) return { password: stored, file, created: false };
  }
  const password = crypto.randomBytes(18).toString('base64url');
  fs.mkdirSync(STATE_DIR, { recursive: true, mode: 0o700 });
  fs.writeFileSync(file, password + '\n', { mode: 0o600 });
  fs.chmodSync(file, 0o600);
  return { password, file, created: true };
}

async function ensureAccount(account) {
  const { password, file, created } = passwordFor(account.key);
  const properties = { email: account.email, password, displayName: account.displayName, emailVerified: true };
  try {
    await auth.getUser(account.uid);
    await auth.updateUser(account.uid, properties);
  } catch (error) {
    if (error.code !== 'auth/user-not-found') throw error;
    await auth.createUser({ uid: account.uid, ...properties });
  }
  await auth.setCustomUserClaims(account.uid, account.claims || null);
  if (created) {
    // The password itself stays in its file: standard output may end up in a
    // CI log. `devstack/stack.sh passwords` shows it to whoever asks.
    console.log(`seed: generated the password of ${account.email}; it is kept in ${file}`);
  }
}

const now = Date.now();
const hours = (n) => n * 3600 * 1000;
const days = (n) => hours(24 * n);
const ts = (millis) => Timestamp.fromMillis(millis);
const iso = (millis) => new Date(millis).toISOString();

function links(prefix, count) {
  const out = [];
  for (let i = 1; i <= count; i += 1) out.push({ label: `Server ${i}`, url: `https://cdn${i}.velmora.test/${prefix}.mp4` });
  return out;
}

function movie(id, title, genres, quality, extra = {}) {
  return [
    id,
    {
      title,
      type: 'movie',
      genre: genres[0],
      genres,
      quality,
      description: extra.description || `${title} — seeded movie of the local stack.`,
      posterUrl: `https://images.velmora.test/posters/${id}.jpg`,
      posterBase64: '',
      telegramChat: extra.telegramChat || '',
      telegramMessageId: extra.telegramMessageId ?? null,
      createdByUid: extra.createdByUid || 'seed-admin',
      createdByEmail: extra.createdByEmail || 'admin@velmora.test',
      updatedByUid: extra.createdByUid || 'seed-admin',
      updatedByEmail: extra.createdByEmail || 'admin@velmora.test',
      streamUrl: `https://cdn1.velmora.test/${id}.mp4`,
      downloadUrl: `https://cdn1.velmora.test/${id}-dl.mp4`,
      watchLinks: links(id, 2),
      downloadLinks: [{ label: 'Server 1', url: `https://cdn1.velmora.test/${id}-dl.mp4` }],
      telegramUrl: extra.telegramMessageId ? `https://t.me/${extra.telegramChat.replace(/^@/, '')}/${extra.telegramMessageId}` : '',
      ingestBaseUrl: '',
      episodes: [],
      createdAt: ts(now - (extra.ageMillis ?? days(10))),
      updatedAt: ts(now - (extra.ageMillis ?? days(10)) + hours(1)),
    },
  ];
}

function series(id, title, genres, status, seasons, extra = {}) {
  const episodes = [];
  for (let season = 1; season <= seasons.length; season += 1) {
    for (let n = 1; n <= seasons[season - 1]; n += 1) {
      const slug = `${id}-s${season}e${n}`;
      episodes.push({
        label: `Season ${season} Episode ${n}`,
        seasonNumber: season,
        telegramUrl: `https://t.me/velmora_series/${1000 + season * 100 + n}`,
        watchLinks: [{ label: 'Server 1', url: `https://cdn1.velmora.test/${slug}.mp4` }],
        downloadLinks: [{ label: 'Server 1', url: `https://cdn1.velmora.test/${slug}-dl.mp4` }],
      });
    }
  }
  const [, base] = movie(id, title, genres, extra.quality || 'FHD', extra);
  return [
    id,
    {
      ...base,
      type: 'series',
      seriesStatus: status,
      description: extra.description || `${title} — seeded series of the local stack.`,
      streamUrl: '',
      downloadUrl: '',
      watchLinks: [],
      downloadLinks: [],
      episodes,
    },
  ];
}

const MEDIA = [
  movie('seed-movie-golden-city', 'ရွှေမြို့တော်', ['Myanmar', 'Drama'], 'HD', { ageMillis: days(30) }),
  movie('seed-movie-monsoon', 'မိုးသက်မုန်တိုင်း', ['Myanmar', 'Thriller'], 'FHD', {
    telegramChat: '@velmora_movies',
    telegramMessageId: 42,
    ageMillis: days(12),
  }),
  movie('seed-movie-bagan', 'ပုဂံပုံပြင်', ['Historical', 'Adventure'], '4K', { ageMillis: days(8) }),
  movie('seed-movie-night-train', 'Night Train to Mandalay', ['Action', 'Crime'], 'HD', { ageMillis: days(5) }),
  movie('seed-movie-heartbeat', 'ရင်ခုန်သံ', ['Romance', 'Myanmar'], 'HD', {
    createdByUid: 'seed-moderator',
    createdByEmail: 'moderator@velmora.test',
    ageMillis: hours(2),
  }),
  movie('seed-movie-lanterns', 'Festival of Lanterns', ['Family', 'Animation'], 'SD', {
    createdByUid: 'seed-moderator',
    createdByEmail: 'moderator@velmora.test',
    ageMillis: days(3),
  }),
  series('seed-series-shadow', 'ချစ်ခြင်းရဲ့အရိပ်', ['Romance', 'Drama'], 'ongoing', [4, 2], { ageMillis: days(20) }),
  series('seed-series-river', 'ဧရာဝတီမြစ်ကမ်း', ['Myanmar', 'Family'], 'completed', [6], { ageMillis: days(40) }),
  series('seed-series-detective', 'Yangon Detective', ['Investigation', 'Mystery'], 'ongoing', [3], {
    createdByUid: 'seed-moderator',
    createdByEmail: 'moderator@velmora.test',
    ageMillis: hours(5),
  }),
  series('seed-series-kingdom', 'Kingdom of Ava', ['Historical', 'War'], 'completed', [5, 5, 3], { ageMillis: days(60) }),
];

const GENRE_SECTIONS = {
  __newest_movies: { title: 'Newest Movies', order: 0, visible: true, kind: 'newestMovies', updatedAt: iso(now - days(2)) },
  __newest_series: { title: 'Newest Series', order: 1, visible: true, kind: 'newestSeries', updatedAt: iso(now - days(2)) },
  Myanmar: { title: 'Myanmar', order: 2, visible: true, kind: 'genre', updatedAt: iso(now - days(2)) },
  Action: { title: 'Action', order: 3, visible: true, kind: 'genre', updatedAt: iso(now - days(2)) },
  Drama: { title: 'Drama', order: 4, visible: true, kind: 'genre', updatedAt: iso(now - days(2)) },
  Romance: { title: 'အချစ်ဇာတ်လမ်း', order: 5, visible: true, kind: 'genre', updatedAt: iso(now - days(2)) },
  Historical: { title: 'Historical', order: 6, visible: false, kind: 'genre', source: 'media', updatedAt: iso(now - days(2)) },
};

// End-user accounts: device documents, an admission roster for some of them,
// and the matching access-device entries.
function userAccounts() {
  const accounts = [];
  const add = (id, data, devices, roster) => accounts.push({ id, data, devices, roster });
  add(
    'tg-500100200',
    { displayName: 'Aung Aung', phone: '+95 9 420 100 200', disabled: false, licenseExpiresAt: ts(now + days(45)), lastSeenAt: ts(now - hours(1)) },
    [
      { hash: 'a1f0c3d9e8b7a6f5', data: { deviceType: 'phone', platform: 'android', model: 'Galaxy A54', lastSeenAt: ts(now - hours(1)), admissionSessionId: 'sess-a1' } },
      { hash: 'b2e1d4c0f9a8b7c6', data: { platform: 'android', os: 'Android TV 12', deviceLabel: 'Living room TV', lastSeenAt: ts(now - days(1)), admissionSessionId: 'sess-b2' } },
    ],
    { sessions: { a1f0c3d9e8b7a6f5: 'sess-a1', b2e1d4c0f9a8b7c6: 'sess-b2' } },
  );
  add(
    'tg-500100201',
    { displayName: 'မောင်မောင်', phone: '+95 9 420 100 201', disabled: false, licenseExpiresAt: ts(now - days(3)), lastSeenAt: ts(now - hours(3)) },
    [{ hash: 'c3d2e5f1a0b9c8d7', data: { userAgent: 'Mozilla/5.0 (Windows NT 10.0; Win64; x64) Chrome/120', lastSeenAt: ts(now - hours(3)), admissionSessionId: 'sess-c3' } }],
    { sessions: { c3d2e5f1a0b9c8d7: 'sess-c3' } },
  );
  add(
    'tg-500100202',
    {
      displayName: 'Su Su',
      phone: '+95 9 420 100 202',
      disabled: true,
      disabledReason: 'Your account has been blocked. Please contact support.',
      disabledAt: ts(now - days(2)),
      licenseExpiresAt: ts(now + days(10)),
      lastSeenAt: ts(now - days(2)),
    },
    [{ hash: 'd4e3f6a2b1c0d9e8', data: { model: 'iPad Air', lastSeenAt: ts(now - days(2)), admissionSessionId: 'sess-d4' } }],
    null,
  );
  add(
    'tg-500100203',
    { phone: '+95 9 420 100 203', lastSeenAt: ts(now - days(4)) },
    [
      { hash: 'e5f4a7b3c2d1e0f9', data: { platform: 'android', model: 'Redmi Note 12', lastSeenAt: ts(now - days(4)), kickedAt: ts(now - days(5)) } },
      { hash: 'f6a5b8c4d3e2f1a0', data: { platform: 'android', model: 'Pixel 7', lastSeenAt: ts(now - days(6)) } },
      { hash: '07b6c9d5e4f3a2b1', data: { os: 'linux', deviceLabel: 'Office PC', lastSeenAt: ts(now - days(9)) } },
    ],
    null,
  );
  add('tg-500100204', { displayName: 'Thiri', licenseExpiresAt: ts(now + days(200)), lastSeenAt: ts(now - days(7)) }, [], {
    sessions: {},
  });
  add('abc123', { lastSeenAt: ts(now - days(15)) }, [], null);
  return accounts;
}

async function seedFirestore() {
  let batch = db.batch();
  let pending = 0;
  const set = async (ref, data) => {
    batch.set(ref, data);
    pending += 1;
    if (pending >= 400) {
      await batch.commit();
      batch = db.batch();
      pending = 0;
    }
  };

  for (const [id, data] of MEDIA) await set(db.collection('media').doc(id), data);
  for (const [id, data] of Object.entries(GENRE_SECTIONS)) await set(db.collection('genre_sections').doc(id), data);

  for (const account of userAccounts()) {
    const accountRef = db.collection('telegram_accounts').doc(account.id);
    await set(accountRef, account.data);
    for (const device of account.devices) {
      await set(accountRef.collection('devices').doc(device.hash), device.data);
      await set(db.collection('access_devices').doc(device.hash), {
        telegramAccountKey: account.id,
        disabled: account.data.disabled === true,
        disabledReason: account.data.disabled === true ? account.data.disabledReason : '',
        lastSeenAt: device.data.lastSeenAt,
      });
    }
    if (account.roster) {
      const devices = {};
      for (const [hash, sessionId] of Object.entries(account.roster.sessions)) {
        const device = account.devices.find((d) => d.hash === hash);
        devices[hash] = {
          sessionId,
          lastSeenAt: device ? device.data.lastSeenAt.toMillis() : now,
          deviceType: device && device.data.deviceType ? device.data.deviceType : undefined,
        };
        if (devices[hash].deviceType === undefined) delete devices[hash].deviceType;
      }
      await set(db.collection('telegram_device_admissions').doc(account.id), {
        schemaVersion: 1,
        revision: 3,
        devices,
        lastChange: { action: 'admit', deviceHash: Object.keys(devices)[0] || '', sessionId: '', uid: '', replacedDeviceHash: '', replacedSessionId: '' },
      });
    }
  }

  await set(db.collection('ads').doc('seed-ad-festival'), {
    title: 'Thingyan festival specials',
    subtitle: 'ရေသဘင် အထူးဇာတ်ကားများ',
    imageUrl: 'https://images.velmora.test/ads/thingyan.jpg',
    imageBase64: '',
    actionUrl: 'https://velmora.test/thingyan',
    updatedAt: iso(now - days(1)),
    createdAt: iso(now - days(6)),
  });
  await set(db.collection('ads').doc('seed-ad-premium'), {
    title: 'Go premium',
    subtitle: 'HD and 4K on every device',
    imageUrl: '',
    imageBase64: '',
    actionUrl: 'https://velmora.test/premium',
    updatedAt: iso(now - days(2)),
    createdAt: iso(now - days(2)),
  });

  await set(db.collection('notifications').doc('seed-notification-1'), {
    title: 'ရွှေမြို့တော် is now streaming',
    body: '',
    photoUrl: 'https://images.velmora.test/posters/seed-movie-golden-city.jpg',
    link: '',
    mediaId: 'seed-movie-golden-city',
    createdAt: iso(now - days(4)),
    createdBy: 'admin@velmora.test',
    eventId: 'admin:seed-notification-1',
  });
  await set(db.collection('notifications').doc('seed-notification-2'), {
    title: 'New episodes of Yangon Detective',
    body: '',
    photoUrl: '',
    link: 'https://velmora.test/series/yangon-detective',
    mediaId: 'seed-series-detective',
    createdAt: iso(now - hours(6)),
    createdBy: 'admin@velmora.test',
    eventId: 'admin:seed-notification-2',
  });

  const platforms = {};
  for (const key of ['phone', 'tv', 'tablet', 'windows', 'web', 'linux', 'macos', 'ios']) {
    platforms[key] = { downloadUrl: key === 'phone' ? 'https://downloads.velmora.test/velmora-phone.apk' : '' };
  }
  await set(db.collection('app_settings').doc('user_app_update'), {
    enabled: true,
    required: false,
    version: '2.4.0',
    buildNumber: 240,
    downloadUrl: 'https://downloads.velmora.test/velmora.apk',
    platforms,
    notes: 'Faster start-up and Myanmar subtitles.',
    updatedAt: iso(now - days(3)),
    updatedBy: 'admin@velmora.test',
  });
  await set(db.collection('app_settings').doc('telegram'), {
    ingestBaseUrl: 'http://127.0.0.1:8787',
    mediaCacheBaseUrl: '',
    botToken: '',
    apiId: '',
    apiHash: '',
    sessionString: '',
    updatedAt: ts(now - days(3)),
    updatedBy: 'admin@velmora.test',
  });

  const staff = (email, role, active) => ({ email, role, active, updatedAt: FieldValue.serverTimestamp(), createdAt: ts(now - days(30)) });
  await set(db.collection('staff_roles').doc('seed-admin'), staff('admin@velmora.test', 'administrator', true));
  await set(db.collection('staff_roles').doc('seed-moderator'), staff('moderator@velmora.test', 'moderator', true));
  await set(db.collection('staff_roles').doc('seed-moderator-retired'), staff('retired.moderator@velmora.test', 'moderator', false));

  if (pending) await batch.commit();
}

async function main() {
  for (const account of ACCOUNTS) await ensureAccount(account);
  await seedFirestore();
  console.log(`seed: ${MEDIA.length} media items, ${Object.keys(GENRE_SECTIONS).length} home sections, ${userAccounts().length} user accounts seeded.`);
}

main().then(
  () => process.exit(0),
  (error) => {
    console.error(`seed: failed: ${error && error.stack ? error.stack : error}`);
    process.exit(1);
  },
);
