! Reading the sample for the Fortran hosts, and printing the routines'
! outputs as bits in the layout of sample_bits.c, the C reference.
module sample_io
  implicit none
  integer, parameter :: maxobs = 1000
contains

  ! Reads a time,status,x CSV file with a header line into t, st and x,
  ! ordered by time, events before censored observations at equal times,
  ! otherwise in file order.
  subroutine read_sample(path, n, t, st, x)
    character(len=*), intent(in) :: path
    integer, intent(out) :: n
    real, intent(out) :: t(maxobs), x(maxobs)
    integer, intent(out) :: st(maxobs)
    integer :: u, ios, k, si
    real :: ti, xi

    open(newunit=u, file=path, status='old', action='read', iostat=ios)
    if (ios /= 0) then
      write(0, '(A,A)') 'cannot open ', path
      stop 1
    end if
    read(u, *) ! the header
    n = 0
    do while (n < maxobs)
      read(u, *, iostat=ios) ti, si, xi
      if (ios /= 0) exit
      ! Insertion: stable, since an equal key never moves past another.
      n = n + 1
      k = n
      do while (k > 1)
        if (.not. (t(k-1) > ti .or. (t(k-1) == ti .and. st(k-1) < si))) exit
        t(k) = t(k-1)
        st(k) = st(k-1)
        x(k) = x(k-1)
        k = k - 1
      end do
      t(k) = ti
      st(k) = si
      x(k) = xi
    end do
    close(u)
  end subroutine read_sample

  subroutine print_table(n, ngroup, istart, nevent, gtime, sxe)
    integer, intent(in) :: n, ngroup, istart(*), nevent(*)
    real, intent(in) :: gtime(*), sxe(*)
    integer :: g
    write(*, '(A,I0)') 'n ', n
    write(*, '(A,I0)') 'ngroup ', ngroup
    do g = 1, ngroup
      write(*, '(A,I0,1X,I0,1X,I0,1X,Z8.8,1X,Z8.8)') 'group ', g, istart(g), &
        nevent(g), transfer(gtime(g), 0), transfer(sxe(g), 0)
    end do
  end subroutine print_table

  subroutine print_score(beta, lam, score, ngroup, s0, s1)
    real, intent(in) :: beta, lam, score, s0(*), s1(*)
    integer, intent(in) :: ngroup
    integer :: g
    write(*, '(A,Z8.8,1X,Z8.8,1X,Z8.8)') 'score ', transfer(beta, 0), &
      transfer(lam, 0), transfer(score, 0)
    do g = 1, ngroup
      write(*, '(A,I0,1X,Z8.8,1X,Z8.8)') 'sums ', g, transfer(s0(g), 0), &
        transfer(s1(g), 0)
    end do
  end subroutine print_score

  ! The coefficients and penalties of sample_bits.c.
  subroutine grid(betas, lams)
    real, intent(out) :: betas(4), lams(2)
    betas = [0.0, 0.03, 0.0545, -0.02]
    lams = [0.0, 50.0]
  end subroutine grid
end module sample_io
