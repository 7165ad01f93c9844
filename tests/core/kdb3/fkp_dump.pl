#!/usr/bin/perl
# Reads a KDB 1.x file with File::KeePass (an independent implementation) and
# prints its tree as JSON: groups with title, icon and children; entries with
# their fields and attachment sizes. Strings pass through as the file's bytes.
# Usage: fkp_dump.pl FILE PASSWORD_HEX [KEYFILE]
use strict;
use warnings;
use File::KeePass;
use JSON::PP;

my ($file, $password_hex, $keyfile) = @ARGV;
my $password = pack('H*', $password_hex);
my $key = defined($keyfile) ? [$password, $keyfile] : $password;
my $k = File::KeePass->new;
$k->load_db($file, $key, {auto_lock => 0});

sub entry_of {
    my ($e) = @_;
    my %bins = map { $_ => length($e->{binary}{$_}) } keys %{ $e->{binary} || {} };
    return {
        title    => $e->{title}    // '',
        username => $e->{username} // '',
        password => $e->{password} // '',
        url      => $e->{url}      // '',
        comment  => $e->{comment}  // '',
        icon     => $e->{icon} + 0,
        binary   => \%bins,
    };
}

sub group_of {
    my ($g) = @_;
    return {
        title   => $g->{title} // '',
        icon    => ($g->{icon} // 0) + 0,
        groups  => [ map { group_of($_) } @{ $g->{groups} || [] } ],
        entries => [ map { entry_of($_) } @{ $g->{entries} || [] } ],
    };
}

binmode STDOUT, ':raw';
print JSON::PP->new->canonical->encode([ map { group_of($_) } @{ $k->groups } ]), "\n";
