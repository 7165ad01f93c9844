// Opens the transfer server's listing page in Debian's Chromium (headless),
// chooses a file in the upload form, submits it and prints what the answer
// page lists, one name per line after a "listed:" line.
// Usage: node browser_upload.mjs URL FILE
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { chromium } from 'playwright-core';

const [url, file] = process.argv.slice(2);
if (!url || !file) {
  console.error('usage: node browser_upload.mjs URL FILE');
  process.exit(2);
}

const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'corvane-chromium-'));
let context;
try {
  context = await chromium.launchPersistentContext(profile, {
    executablePath: '/usr/bin/chromium',
    headless: true,
    timeout: 30000,
    args: [
      '--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync',
    ],
  });
  const page = context.pages()[0] ?? (await context.newPage());
  page.setDefaultTimeout(20000);
  await page.goto(url);
  console.log(`title: ${await page.title()}`);
  await page.setInputFiles('#file', file);
  await Promise.all([page.waitForNavigation(), page.click('#button')]);
  const names = await page.$$eval('tbody a', (links) => links.map((a) => a.textContent));
  console.log('listed:');
  for (const name of names) console.log(name);
} finally {
  if (context) await context.close();
  fs.rmSync(profile, { recursive: true, force: true });
}
